"""xlrd's .xls reading, on qvorn's reader: ``import qvorn.xlrd as xlrd`` and a script
written for xlrd 2.0 runs unchanged, faster.

open_workbook, Book, Sheet, Cell and the helpers answer as xlrd's do (the same values,
types and exceptions). What differs is listed in docs/PYTHON.md: where xlrd misreads a
file that qvorn reads right, this module answers what the file holds.
"""

import mmap  # noqa: F401
import os  # noqa: F401
import sys

from . import biffh, book, compdoc, formatting, formula, info, sheet, timemachine, xldate  # noqa: F401
from .compdoc import SIGNATURE as XLS_SIGNATURE
from .formula import *  # noqa: F401,F403
from .biffh import (XL_CELL_BLANK, XL_CELL_BOOLEAN, XL_CELL_DATE, XL_CELL_EMPTY, XL_CELL_ERROR,  # noqa: F401
                    XL_CELL_NUMBER, XL_CELL_TEXT, XLRDError, biff_text_from_num, error_text_from_code)
from .book import Book, open_workbook_xls  # noqa: F401
from .formatting import Font, Format, XF  # noqa: F401
from .sheet import Cell, Sheet, ctype_text, empty_cell  # noqa: F401
from .xldate import (XLDateAmbiguous, XLDateBadDatemode, XLDateBadTuple, XLDateError,  # noqa: F401
                     XLDateNegative, XLDateTooLarge, xldate_as_datetime, xldate_as_tuple)

from .info import __VERSION__, __version__  # noqa: F401

MMAP_AVAILABLE = USE_MMAP = 1

FILE_FORMAT_DESCRIPTIONS = {"xls": "Excel xls", "xlsb": "Excel 2007 xlsb file", "xlsx": "Excel xlsx file",
                            "ods": "Openoffice.org ODS file", "zip": "Unknown ZIP file", None: "Unknown file type"}
ZIP_SIGNATURE = b"PK\x03\x04"
PEEK_SIZE = max(len(XLS_SIGNATURE), len(ZIP_SIGNATURE))


def inspect_format(path=None, content=None):
    """'xls' for a compound document or a BIFF2-4 file, 'xlsx'/'xlsb'/'ods'/'zip' for a
    ZIP package, None otherwise."""
    if content:
        peek = content[:PEEK_SIZE]
    else:
        with open(path, "rb") as f:
            peek = f.read(PEEK_SIZE)
    if peek.startswith(XLS_SIGNATURE):
        return "xls"
    if peek[:1] == b"\x09" and peek[1:2] in (b"\x00", b"\x02", b"\x04"):
        return "xls"
    if peek.startswith(ZIP_SIGNATURE):
        import zipfile
        import io
        names = zipfile.ZipFile(io.BytesIO(content) if content else path).namelist()
        names = {n.replace("\\", "/").lower(): n for n in names}
        if "xl/workbook.xml" in names:
            return "xlsx"
        if "xl/workbook.bin" in names:
            return "xlsb"
        if "content.xml" in names:
            return "ods"
        return "zip"
    return None


def open_workbook(filename=None, logfile=sys.stdout, verbosity=0, use_mmap=True, file_contents=None,
                  encoding_override=None, formatting_info=False, on_demand=False, ragged_rows=False,
                  ignore_workbook_corruption=False, password=None):
    """Opens an .xls workbook and answers a Book, as xlrd.open_workbook does.

    `password` (not in xlrd) opens an encrypted workbook; without it only those that
    open with the built-in password are read, and the others raise XLRDError as in xlrd.

    Other formats raise XLRDError as xlrd 2.0 does; a missing file raises an OSError
    (qvorn.ReadError, a FileNotFoundError's errno)."""
    file_format = inspect_format(filename, file_contents)
    if file_format and file_format != "xls":
        raise XLRDError(FILE_FORMAT_DESCRIPTIONS[file_format] + "; not supported")
    return open_workbook_xls(filename=filename, logfile=logfile, verbosity=verbosity, use_mmap=use_mmap,
                             file_contents=file_contents, encoding_override=encoding_override,
                             formatting_info=formatting_info, on_demand=on_demand, ragged_rows=ragged_rows,
                             ignore_workbook_corruption=ignore_workbook_corruption, password=password)


def colname(colx):
    """'A' for 0, 'AA' for 26."""
    name = ""
    colx += 1
    while colx:
        colx, rest = divmod(colx - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def cellname(rowx, colx):
    """'A1' for (0, 0)."""
    return "%s%d" % (colname(colx), rowx + 1)


def cellnameabs(rowx, colx, r1c1=0):
    """'$A$1' for (0, 0); 'R1C1' with r1c1."""
    if r1c1:
        return "R%dC%d" % (rowx + 1, colx + 1)
    return "$%s$%d" % (colname(colx), rowx + 1)


def dump(filename, outfile=sys.stdout, unnumbered=False):
    raise NotImplementedError("dump of the BIFF records is not offered by qvorn.xlrd")


def count_records(filename, outfile=sys.stdout):
    raise NotImplementedError("count_records is not offered by qvorn.xlrd")


# Modules xlrd's namespace holds that take long to import: imported when first asked for.
_LAZY_MODULES = ("pprint", "zipfile")


def __getattr__(name):
    if name in _LAZY_MODULES:
        import importlib
        return importlib.import_module(name)
    raise AttributeError("module %r has no attribute %r" % (__name__, name))


def __dir__():
    return sorted(set(globals()) | set(_LAZY_MODULES))
