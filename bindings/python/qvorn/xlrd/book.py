"""xlrd.book's names: Book, open_workbook_xls, and the Name class."""

import os
import sys

from .biffh import XLRDError


class Name:
    """A defined name, as xlrd gives it: name, scope (-1 for a workbook name, else the
    sheet's index), the option flags (hidden, func, vbasic, macro, complex, builtin,
    funcgroup, binary), raw_formula, formula_text (the formula as qvorn writes it, no
    "=") and result (the Operand xlrd's evaluation gives; None for macros)."""

    def __init__(self, book, index, name, scope, options, raw, formula_text):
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
        self.basic_formula_len = len(raw)
        self.formula_text = formula_text
        self.evaluated = 1
        self.result = None
        self.stack = None
        self.any_err = self.any_external = 0
        self.any_rel = False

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

    def __init__(self, native, formatting_info=False, ragged_rows=False, on_demand=False, encoding_override=None):
        from . import formatting
        from .. import _native

        self._book = native
        self._values = native._xlrd_values()  # what the sheets' row readers share
        self.formatting_info = formatting_info
        self.ragged_rows = ragged_rows
        self.on_demand = on_demand
        self.encoding_override = encoding_override
        self.datemode = native.datemode
        self.biff_version = native.biff_version
        self.codepage = 1200 if self.biff_version >= 80 else None
        self.encoding = "utf_16_le" if self.biff_version >= 80 else None
        if encoding_override:
            self.encoding = encoding_override
        self.countries = (0, 0)
        self.user_name = native.control.UserName
        self.load_time_stage_1 = self.load_time_stage_2 = 0.0
        self.props = {}
        # A BIFF2 to BIFF4 worksheet file (not a BIFF4 workbook) names no sheet: xlrd
        # calls it "Sheet 1".
        self._native_sheets = native.sheets
        old = self.biff_version < 50 and len(self._native_sheets) == 1
        self._sheet_names = ["Sheet %d" % (position + 1) if old else sheet.name
                             for position, sheet in enumerate(self._native_sheets)]
        self.nsheets = len(self._sheet_names)
        # With on_demand a sheet is made when first asked for (and again after
        # unload_sheet); without it every sheet is made now.
        self._sheet_list = [None] * self.nsheets
        self._resources_released = False
        self._read_names()
        if formatting_info:
            formatting.read_formatting(self, native.control, _native._date_kind, _native._builtin_number_formats())
        else:
            self.xf_list, self.font_list, self.format_list, self.format_map = [], [], [], {}
            self.colour_map, self.palette_record, self.style_name_map = {}, [], {}
        if not on_demand:
            for position in range(self.nsheets):
                self._load(position)
            self.release_resources()  # as xlrd: what is not loaded by now cannot be

    def _load(self, position):
        from .sheet import Sheet

        if self._resources_released:
            raise XLRDError("Can't load sheets after releasing resources.")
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
            entry = Name(self, index, name, scope, options, tokens, text[1:] if text.startswith("=") else text)
            self.name_obj_list.append(entry)
            expressions.append(tokens[:expression])
        busy = set()  # names being evaluated: a name that refers to itself is unknown

        def result_of(index):
            entry = self.name_obj_list[index]
            if entry.macro or entry.binary or index in busy:
                return None
            if entry.stack is None:
                busy.add(index)
                entry.result = evaluate(self, expressions[index], self.biff_version, spans, result_of)
                entry.stack = [entry.result]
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
        """Sheets not made by now can no longer be: asking for one raises XLRDError."""
        self._resources_released = True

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


def open_workbook_xls(filename=None, logfile=sys.stdout, verbosity=0, use_mmap=True, file_contents=None,
                      encoding_override=None, formatting_info=False, on_demand=False, ragged_rows=False,
                      ignore_workbook_corruption=False, password=None):
    from .. import EncryptedError, ReadError, read

    page = code_page_of_encoding(encoding_override) if encoding_override else 0
    temporary = None
    try:
        if file_contents is not None:
            import tempfile  # (only here: importing it costs as much as reading a small file)

            handle, temporary = tempfile.mkstemp(suffix=".xls")
            with os.fdopen(handle, "wb") as f:
                f.write(file_contents)
            filename = temporary
        try:
            native = read(filename, dates=False, password=password, file_code_page=page)
        except EncryptedError as error:
            raise XLRDError("Workbook is encrypted: %s" % error) from None
        except ReadError:
            raise
        except ValueError as error:
            raise XLRDError("Unsupported format, or corrupt file: %s" % error) from None
        return Book(native, formatting_info=formatting_info, ragged_rows=ragged_rows, on_demand=on_demand,
                    encoding_override=encoding_override)
    finally:
        if temporary is not None:
            os.unlink(temporary)
