"""xlrd.book's names: Book, open_workbook_xls, and the Name class."""

import gc  # noqa: F401
import mmap  # noqa: F401
import os
import struct  # noqa: F401
import sys
from struct import unpack  # noqa: F401
from time import perf_counter  # noqa: F401

from .._sheet_names import biff4_workbook, xlrd_sheet_names
from . import compdoc, formatting, sheet  # noqa: F401
from .biffh import *  # noqa: F401,F403
from .biffh import XLRDError, unpack_unicode_update_pos
from .compdoc import CompDocError
from .formula import *  # noqa: F401,F403
from .sheet import empty_cell  # noqa: F401

MMAP_AVAILABLE = USE_MMAP = 1
MY_EOF = 0xF00BAAA  # (xlrd's end-of-stream marker)
SUPBOOK_UNK, SUPBOOK_INTERNAL, SUPBOOK_EXTERNAL, SUPBOOK_ADDIN, SUPBOOK_DDEOLE = range(5)
SUPPORTED_VERSIONS = (80, 70, 50, 45, 40, 30, 21, 20)
TOGGLE_GC = 0
USE_FANCY_CD = 1

# The built-in names by their one-character code in a NAME record.
_BUILTIN_NAMES = ["Consolidate_Area", "Auto_Open", "Auto_Close", "Extract", "Database", "Criteria", "Print_Area",
                  "Print_Titles", "Recorder", "Data_Form", "Auto_Activate", "Auto_Deactivate", "Sheet_Title",
                  "_FilterDatabase"]
builtin_name_from_code = {chr(code): name for code, name in enumerate(_BUILTIN_NAMES)}
code_from_builtin_name = {name: code for code, name in builtin_name_from_code.items()}


def expand_cell_address(inrow, incol):
    """(row, column, row is relative, column is relative) of a BIFF8 cell address."""
    outrow = inrow
    if incol & 0x8000:
        if outrow >= 32768:
            outrow -= 65536
        relrow = 1
    else:
        relrow = 0
    outcol = incol & 0xFF
    if incol & 0x4000:
        if outcol >= 128:
            outcol -= 256
        relcol = 1
    else:
        relcol = 0
    return outrow, outcol, relrow, relcol


def display_cell_address(rowx, colx, relrow, relcol):
    """A cell address as xlrd prints it: relative parts as signed offsets (R+1C-1)."""
    row = "R%+d" % rowx if relrow else "R%d" % (rowx + 1)
    col = "C%+d" % colx if relcol else "C%d" % (colx + 1)
    return row + col


def unpack_SST_table(datatab, nstrings):
    """The strings of an SST record and its CONTINUE records (a list of bodies), and the
    rich-text runs (an empty map: runs are not read here)."""
    data = b"".join(datatab)
    strings, pos = [], 8 if len(datatab) and len(data) >= 8 else 0
    for _ in range(nstrings):
        text, pos = unpack_unicode_update_pos(data, pos, lenlen=2)
        strings.append(text)
    return strings, {}


class Name:
    """A defined name, as xlrd gives it: name, scope (-1 for a workbook name, else the
    sheet's index), the option flags (hidden, func, vbasic, macro, complex, builtin,
    funcgroup, binary), raw_formula, formula_text (the formula as qvorn writes it, no
    "=") and result (the Operand xlrd's evaluation gives; None for macros)."""

    def __init__(self, book, index, name, scope, options, raw, formula_text, expression_length):
        self.book = book
        self.name_index = index
        self.name = name
        self.scope = scope
        self.option_flags = options
        self.hidden = options & 1
        self.func = (options >> 1) & 1
        self.vbasic = (options >> 2) & 1
        self.macro = (options >> 3) & 1
        self.complex = (options >> 4) & 1
        self.builtin = (options >> 5) & 1
        self.funcgroup = (options >> 6) & 0x3F
        self.binary = (options >> 12) & 1
        self.raw_formula = raw
        self.basic_formula_len = expression_length  # (the tokens after it are extra data)
        # The NAME record's sheet field (the sheet's position + 1, 0 for the workbook);
        # the EXTERNSHEET field before it is not kept by the model.
        self.excel_sheet_index = scope + 1
        self.extn_sheet_num = 0
        self.formula_text = formula_text
        # As xlrd: stack and the any_ flags only once evaluated (macros and binary names
        # are not).
        self.evaluated = 0
        self.result = None

    def _evaluated(self, result):
        from .formula import oERR, oREF, oREL
        self.evaluated = 1
        self.result = result
        self.stack = [result]
        self.any_rel = result is not None and result.kind == oREL
        # An error where a reference was (a deleted cell, a sheet not in the workbook).
        refs = result.value if result is not None and result.kind in (oREF, oREL) else ()
        self.any_err = int(result is not None and ((result.kind == oERR and result.value is None)
                                                   or any(min(ref.coords[:2]) < 0 for ref in refs)))
        self.any_external = 0

    def cell(self):
        """The cell of a name that is one absolute cell of one sheet; XLRDError otherwise."""
        from .formula import oREF
        result = self.result
        if result is not None and result.kind == oREF and len(result.value) == 1:
            ref = result.value[0]
            shtxlo, shtxhi, rowxlo, rowxhi, colxlo, colxhi = ref.coords
            if shtxlo >= 0 and shtxhi == shtxlo + 1 and rowxhi == rowxlo + 1 and colxhi == colxlo + 1:
                return self.book.sheet_by_index(shtxlo).cell(rowxlo, colxlo)
        raise XLRDError("Not a constant absolute reference to a single cell")

    def area2d(self, clipped=True):
        """(sheet, rowxlo, rowxhi, colxlo, colxhi) of a name that is one absolute area of one
        sheet, the high ends exclusive; with clipped, cut to the sheet's used size."""
        from .formula import oREF
        result = self.result
        if result is not None and result.kind == oREF and len(result.value) == 1:
            shtxlo, shtxhi, rowxlo, rowxhi, colxlo, colxhi = result.value[0].coords
            if shtxlo >= 0 and shtxhi == shtxlo + 1:
                sheet = self.book.sheet_by_index(shtxlo)
                if clipped:
                    rowxhi = min(rowxhi, sheet.nrows)
                    colxhi = min(colxhi, sheet.ncols)
                    rowxlo, colxlo = min(rowxlo, rowxhi), min(colxlo, colxhi)
                return sheet, rowxlo, rowxhi, colxlo, colxhi
        raise XLRDError("Not a constant absolute reference to a single area in a single sheet")

    def __repr__(self):
        return "<Name %r scope %d>" % (self.name, self.scope)


class Book:
    """A workbook as xlrd presents it: its sheets, date system and BIFF version."""

    def __init__(self, native, formatting_info=False, ragged_rows=False, on_demand=False, encoding_override=None,
                 logfile=sys.stdout, verbosity=0, use_mmap=True, stream_len=0, source=None):
        from . import formatting
        self._book = native
        self.logfile, self.verbosity, self.use_mmap = logfile, verbosity, int(bool(use_mmap))
        # What xlrd keeps of its own reading: the stream is not held here.
        self.base, self.mem, self.filestr, self.stream_len = 0, b"", b"", stream_len
        self.raw_user_name = False
        self.addin_func_names = []
        self.colour_indexes_used = {}
        self.builtinfmtcount = -1
        self._values = native._xlrd_values()  # what the sheets' row readers share
        self.formatting_info = formatting_info
        self.ragged_rows = ragged_rows
        self.on_demand = on_demand
        self.encoding_override = encoding_override
        self.datemode = native.datemode
        self.biff_version = 45 if biff4_workbook(native) else native.biff_version
        self.codepage = 1200 if self.biff_version >= 80 else None
        self.encoding = "utf_16_le" if self.biff_version >= 80 else None
        if encoding_override:
            self.encoding = encoding_override
        self.countries = (0, 0)
        self.user_name = native.control.UserName
        self.load_time_stage_1 = self.load_time_stage_2 = 0.0
        self.props = {}
        self._native_sheets = native.sheets
        self._active_sheet = native.control.WorkbookWindow.SelectedWorksheet
        self._sheet_names = xlrd_sheet_names(native)
        self.nsheets = len(self._sheet_names)
        # With on_demand a sheet is made when first asked for (and again after
        # unload_sheet); without it every sheet is made now.
        self._sheet_list = [None] * self.nsheets
        self._resources_released = False
        self._source = source  # on_demand: where the sheets' records are read from
        self._read_names()
        self.actualfmtcount = len(native._file_number_formats())
        if formatting_info:
            formatting.read_formatting(self, native.control, native._file_number_formats())
        else:
            self.xf_list, self.font_list, self.format_list, self.format_map = [], [], [], {}
            self.colour_map, self.palette_record, self.style_name_map = {}, [], {}
        self.xfcount = len(self.xf_list) if formatting_info else native.control.CellFormats.Count
        if not on_demand:
            for position in range(self.nsheets):
                self._load(position)
            self.release_resources()  # as xlrd: what is not loaded by now cannot be

    def _load(self, position):
        from .sheet import Sheet

        if self._resources_released:
            raise XLRDError("Can't load sheets after releasing resources.")
        if self._source is not None:
            # A book of the globals and this sheet's records, read now.
            native = self._source.read(position)
            sheet = Sheet(self, position, self._sheet_names[position], native.sheets[position], self.formatting_info,
                          position, native_book=native)
        else:
            sheet = Sheet(self, position, self._sheet_names[position], self._native_sheets[position],
                          self.formatting_info, position)
        self._sheet_list[position] = sheet
        return sheet

    def _position(self, sheet_name_or_index):
        if isinstance(sheet_name_or_index, int):
            return sheet_name_or_index
        try:
            return self._sheet_names.index(sheet_name_or_index)
        except ValueError:
            raise XLRDError("No sheet named <%r>" % sheet_name_or_index) from None

    def _read_names(self):
        from .formula import evaluate
        spans, _, _ = self._book._sheet_spans()
        self.name_obj_list = []
        expressions = []
        for index, (name, sheet, _, options, tokens, expression, text) in enumerate(self._book._names()):
            scope = sheet - 1 if sheet else -1
            entry = Name(self, index, name, scope, options, tokens, text[1:] if text.startswith("=") else text,
                         expression)
            self.name_obj_list.append(entry)
            expressions.append(tokens[:expression])
        busy = set()  # names being evaluated: a name that refers to itself is unknown

        def result_of(index):
            entry = self.name_obj_list[index]
            if entry.macro or entry.binary or index in busy:
                return None
            if not entry.evaluated:
                busy.add(index)
                entry._evaluated(evaluate(self, expressions[index], self.biff_version, spans, result_of))
                busy.discard(index)
            return entry.result

        for index in range(len(self.name_obj_list)):
            result_of(index)
        self.name_and_scope_map = {(n.name.lower(), n.scope): n for n in self.name_obj_list}
        self.name_map = {}
        for entry in self.name_obj_list:
            self.name_map.setdefault(entry.name.lower(), []).append(entry)
        for entries in self.name_map.values():
            entries.sort(key=lambda n: n.scope)

    def sheets(self):
        for position in range(self.nsheets):
            self.sheet_by_index(position)
        return list(self._sheet_list)

    def sheet_names(self):
        return list(self._sheet_names)

    def sheet_by_index(self, sheetx):
        return self._sheet_list[sheetx] or self._load(range(self.nsheets)[sheetx])

    def sheet_by_name(self, sheet_name):
        return self.sheet_by_index(self._position(sheet_name))

    def sheet_loaded(self, sheet_name_or_index):
        """Whether the sheet is made (with on_demand, once asked for and not unloaded)."""
        return self._sheet_list[self._position(sheet_name_or_index)] is not None

    def unload_sheet(self, sheet_name_or_index):
        """Lets go of a sheet; asked for again (before release_resources) it is made anew."""
        self._sheet_list[self._position(sheet_name_or_index)] = None

    def release_resources(self):
        """Sheets not loaded by now can no longer be: asking for one raises XLRDError. With
        on_demand the file is let go of."""
        self._resources_released = True
        if self._source is not None:
            self._source.close()
            self._source = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release_resources()

    def __getitem__(self, item):
        if isinstance(item, int):
            return self.sheet_by_index(item)
        return self.sheet_by_name(item)

    def __iter__(self):
        return iter(self.sheets())


# The Windows code pages of the Python codecs whose text the reader converts, by the
# codec's own name (codecs.lookup(name).name).
_CODEC_PAGES = {"mac-roman": 10000, "gbk": 936, "big5": 950, "shift_jis": 932, "euc_kr": 949, "utf-8": 65001,
                "iso8859-1": 1252, "ascii": 1252}
_CODEC_PAGES.update({"cp%d" % page: page for page in (437, 850, 874, 932, 949, 950, *range(1250, 1259))})


def code_page_of_encoding(encoding):
    """The Windows code page that stands for a Python codec name: LookupError for a name
    that is no codec (as xlrd raises), ValueError for a codec the reader cannot take 8-bit
    text in."""
    import codecs

    name = codecs.lookup(encoding).name
    try:
        return _CODEC_PAGES[name]
    except KeyError:
        raise ValueError("encoding_override=%r: 8-bit text is read in these encodings: %s"
                         % (encoding, ", ".join(sorted(_CODEC_PAGES)))) from None


def _read(filename, password, page, ignore_workbook_corruption, sheets=None):
    """The native book of the file (with `sheets`, the records of those sheets only), its
    failures raised as xlrd raises them."""
    from .. import EncryptedError, ReadError, _native, read

    try:
        if sheets is None:
            return read(filename, dates=False, password=password, file_code_page=page)
        return _native._read_sheets(filename, sheets, dates=False, password=password, file_code_page=page)
    except EncryptedError as error:
        raise XLRDError("Workbook is encrypted: %s" % error) from None
    except ReadError:
        raise
    except ValueError as error:
        if "compound document" in str(error) and not ignore_workbook_corruption:
            raise CompDocError("Workbook corruption: %s" % error) from None
        raise XLRDError("Unsupported format, or corrupt file: %s" % error) from None


class _SheetSource:
    """Where an on_demand book reads a sheet's records when it is first asked for: the
    file held open from the open on (as xlrd holds it mapped), so that every sheet comes
    from the file as it was opened, even if it is replaced or removed meanwhile."""

    def __init__(self, path, temporary, password, page, ignore_workbook_corruption):
        import weakref

        self._fd = os.open(path, os.O_RDONLY)
        held = "/proc/self/fd/%d" % self._fd
        self._path = held if os.path.exists(held) else path
        if temporary is not None and self._path == held:
            os.unlink(temporary)  # the open file keeps its bytes
            temporary = None
        self._options = (password, page, ignore_workbook_corruption)
        self._close = weakref.finalize(self, _SheetSource._release, self._fd, temporary)

    @staticmethod
    def _release(fd, temporary):
        os.close(fd)
        if temporary is not None:
            os.unlink(temporary)

    def read(self, position):
        return _read(self._path, *self._options, sheets=[position])

    def close(self):
        self._close()


def open_workbook_xls(filename=None, logfile=sys.stdout, verbosity=0, use_mmap=True, file_contents=None,
                      encoding_override=None, formatting_info=False, on_demand=False, ragged_rows=False,
                      ignore_workbook_corruption=False, password=None):
    page = code_page_of_encoding(encoding_override) if encoding_override else 0
    temporary = None
    try:
        if file_contents is not None:
            import tempfile  # (only here: importing it costs as much as reading a small file)

            handle, temporary = tempfile.mkstemp(suffix=".xls")
            with os.fdopen(handle, "wb") as f:
                f.write(file_contents)
            filename = temporary
        stream_len = os.path.getsize(filename)
        source = None
        if on_demand:
            # The globals now, each sheet's records when it is first asked for.
            native = _read(filename, password, page, ignore_workbook_corruption, sheets=[])
            if native.biff_version < 50 or biff4_workbook(native):
                # (A BIFF2 to BIFF4 file keeps its formats and fonts in the sheets' records.)
                logfile.write("*** WARNING: on_demand is not supported for this Excel version.\n"
                              "*** Setting on_demand to False.\n")
                on_demand = False
            else:
                source = _SheetSource(filename, temporary, password, page, ignore_workbook_corruption)
                temporary = None  # the source removes it
        if not on_demand:
            native = _read(filename, password, page, ignore_workbook_corruption)
        return Book(native, formatting_info=formatting_info, ragged_rows=ragged_rows, on_demand=on_demand,
                    encoding_override=encoding_override, logfile=logfile, verbosity=verbosity, use_mmap=use_mmap,
                    stream_len=stream_len, source=source)
    finally:
        if temporary is not None:
            os.unlink(temporary)
