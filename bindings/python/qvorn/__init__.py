"""Qvorn: read and write Excel .xls workbooks (BIFF2 to BIFF8, and SpreadsheetML 2003).

The Python way::

    import qvorn
    book = qvorn.read("report.xls")          # a Book
    for sheet in book:
        rows = sheet.values()                # lists of floats, str, bool, None, dates
    frame = qvorn.read_excel("report.xls")   # a pandas DataFrame

    book = qvorn.Book()
    sheet = book.add_sheet("Prices")
    sheet.append(["Item", "Price"], style=qvorn.Style(bold=True))
    sheet.append(["Tea", 3.5])
    book.save("prices.xls")

The whole automation object model stays reachable through generic proxies
(``book.control``, ``qvorn.CreateObject("Qvorn.QvornCtrl.1")``): attributes are the
automation members of the object (``ws.Name``, ``ws.Name = "Data"``), members that take
arguments are called (``ctrl.GetSSTString(0)``), ``obj(args)`` and ``obj[args]`` reach the
default member, and ``for x in collection`` enumerates.
"""

try:
    from . import _native
except ImportError as _error:
    # Said plainly: Python's own words ("cannot import name '_native' from partially
    # initialized module") do not tell what is missing.
    from ._missing_extension import explain as _explain
    raise ImportError(_explain(__file__, _error)) from None
from ._native import *  # noqa: F401,F403  (Dispatch, Variant, VT_* and result codes)
from ._native import Book, CreateObject, Sheet, Variant, __version__, read  # noqa: F401
from ._values import CellError, EncryptedError, ReadError, Style, _read_error  # noqa: F401
from ._frames import read_excel, write_excel  # noqa: F401
from . import _frames


class AutomationError(Exception):
    """An automation error: ``hresult`` is the result code (DISP_E_OVERFLOW, ...)."""

    def __init__(self, hresult, message=""):
        super().__init__(hresult, message)
        self.hresult = hresult
        self.message = message

    def __str__(self):
        return "%s (0x%08X)" % (self.message, self.hresult)


_native._set_error_type(AutomationError)
_native._set_native_types(_read_error, EncryptedError, CellError, Style)

#: An omitted optional argument (VT_ERROR holding DISP_E_PARAMNOTFOUND).
Missing = Variant._missing()
#: VT_NULL.
Null = Variant._null()
#: VT_EMPTY.
Empty = Variant(VT_EMPTY)  # noqa: F405


def _iter_rows(self, dates=None, chunk=4096):
    """Yields the rows one at a time (each a list of ncols values), converted in chunks."""
    for first in range(0, self.nrows, chunk):
        yield from self._rows(first, first + chunk, dates)


def _to_pandas(self, header=0, names=None, index_col=None, usecols=None, skiprows=None, nrows=None, dtype=None,
               **options):
    """The sheet as a pandas DataFrame; the arguments (and the other keyword arguments)
    are read_excel's."""
    return _frames.frame_of_sheet(self, header=header, names=names, index_col=index_col, usecols=usecols,
                                  skiprows=skiprows, nrows=nrows, dtype=dtype, **options)


def _to_numpy(self, dtype="float64"):
    """The values as a NumPy array: float64 with NaN for non-numbers, or dtype=object."""
    return _frames.to_numpy(self, dtype)


Sheet.iter_rows = _iter_rows
Sheet.to_pandas = _to_pandas
Sheet.to_numpy = _to_numpy


def _public_names():
    # Functions Python can read the signatures of, and the public module and names in
    # reprs and tracebacks (not qvorn._native, qvorn._values).
    from . import _signatures, _values

    _signatures.publish(globals(), globals(), ["read", "CreateObject", "ansi_code_page", "set_ansi_code_page",
                                               "set_file_code_page", "file_code_page", "set_file_name_provider",
                                               "set_ui_callback", "control_picture"])
    _signatures.publish(None, Book, ["__init__", "add_sheet", "save", "to_xml"])
    _signatures.publish(None, Sheet, ["cell", "formula", "values", "write", "append", "write_rows", "merge",
                                      "set_column_width", "set_row_height"])
    for kind in (Book, Sheet, Variant, Dispatch, AutomationError, CellError, Style, ReadError, EncryptedError,  # noqa: F405
                 _values._MissingFile, _values._NotPermitted):
        kind.__module__ = "qvorn"
    # The errors for a missing file and a denied one are ReadErrors (and FileNotFoundError,
    # PermissionError): they show as qvorn.ReadError.
    for kind in (_values._MissingFile, _values._NotPermitted):
        kind.__name__ = kind.__qualname__ = "ReadError"


_public_names()
