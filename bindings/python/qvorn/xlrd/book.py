"""xlrd.book's names: Book, open_workbook_xls, and the Name class."""

import os
import sys

from .biffh import XLRDError


class Name:
    """A defined name (the model keeps none: name_obj_list stays empty)."""


class Book:
    """A workbook as xlrd presents it: its sheets, date system and BIFF version."""

    def __init__(self, native, formatting_info=False, ragged_rows=False):
        from . import formatting
        from .sheet import Sheet
        from .. import _native

        self._book = native
        self._values = native._xlrd_values()  # what the sheets' row readers share
        self.formatting_info = formatting_info
        self.ragged_rows = ragged_rows
        self.datemode = native.datemode
        self.biff_version = native.biff_version
        self.codepage = 1200 if self.biff_version >= 80 else None
        self.encoding = "utf_16_le" if self.biff_version >= 80 else None
        self.countries = (0, 0)
        self.user_name = native.control.UserName
        self.load_time_stage_1 = self.load_time_stage_2 = 0.0
        self.name_and_scope_map = {}
        self.name_map = {}
        self.name_obj_list = []
        self.props = {}
        # A BIFF2 to BIFF4 worksheet file (not a BIFF4 workbook) names no sheet: xlrd
        # calls it "Sheet 1".
        old = self.biff_version < 50 and len(native) == 1
        self._sheet_list = []
        for position, sheet in enumerate(native.sheets):
            # BIFF2 to BIFF4 worksheets have no names of their own; xlrd numbers them.
            name = "Sheet %d" % (position + 1) if old else sheet.name
            self._sheet_list.append(Sheet(self, position, name, sheet, formatting_info, position))
        self._sheet_names = [s.name for s in self._sheet_list]
        self.nsheets = len(self._sheet_list)
        if formatting_info:
            formatting.read_formatting(self, native.control, _native._date_kind, _native._builtin_number_formats())
        else:
            self.xf_list, self.font_list, self.format_list, self.format_map = [], [], [], {}
            self.colour_map, self.palette_record, self.style_name_map = {}, [], {}

    def sheets(self):
        return list(self._sheet_list)

    def sheet_names(self):
        return list(self._sheet_names)

    def sheet_by_index(self, sheetx):
        return self._sheet_list[sheetx]

    def sheet_by_name(self, sheet_name):
        try:
            return self._sheet_list[self._sheet_names.index(sheet_name)]
        except ValueError:
            raise XLRDError("No sheet named <%r>" % sheet_name) from None

    def sheet_loaded(self, sheet_name_or_index):
        if isinstance(sheet_name_or_index, int):
            self._sheet_list[sheet_name_or_index]
        else:
            self.sheet_by_name(sheet_name_or_index)
        return True

    def unload_sheet(self, sheet_name_or_index):
        self.sheet_loaded(sheet_name_or_index)

    def release_resources(self):
        pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release_resources()

    def __getitem__(self, item):
        if isinstance(item, int):
            return self.sheet_by_index(item)
        return self.sheet_by_name(item)

    def __iter__(self):
        return iter(self._sheet_list)


def open_workbook_xls(filename=None, logfile=sys.stdout, verbosity=0, use_mmap=True, file_contents=None,
                      encoding_override=None, formatting_info=False, on_demand=False, ragged_rows=False,
                      ignore_workbook_corruption=False, password=None):
    from .. import EncryptedError, ReadError, read

    temporary = None
    try:
        if file_contents is not None:
            import tempfile  # (only here: importing it costs as much as reading a small file)

            handle, temporary = tempfile.mkstemp(suffix=".xls")
            with os.fdopen(handle, "wb") as f:
                f.write(file_contents)
            filename = temporary
        try:
            native = read(filename, dates=False, password=password)
        except EncryptedError as error:
            raise XLRDError("Workbook is encrypted: %s" % error) from None
        except ReadError:
            raise
        except ValueError as error:
            raise XLRDError("Unsupported format, or corrupt file: %s" % error) from None
        return Book(native, formatting_info=formatting_info, ragged_rows=ragged_rows)
    finally:
        if temporary is not None:
            os.unlink(temporary)
