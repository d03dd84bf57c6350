"""xlrd.sheet's names: Sheet, Cell, empty_cell, ctype_text."""

import sys  # noqa: F401
from array import array
from struct import calcsize, unpack  # noqa: F401

from .biffh import *  # noqa: F401,F403
from .biffh import (FDT, FGE, FNU, FTX, FUN, XL_CELL_BLANK, XL_CELL_BOOLEAN, XL_CELL_DATE, XL_CELL_EMPTY,
                    XL_CELL_ERROR, XL_CELL_NUMBER, XL_CELL_TEXT, BaseObject, XLRDError)
from .formatting import Format, nearest_colour_index  # noqa: F401
from .formula import FMLA_TYPE_CELL, FMLA_TYPE_SHARED, decompile_formula, dump_formula, rangename2d  # noqa: F401
from .timemachine import *  # noqa: F401,F403

OBJ_MSO_DEBUG = 0
_USE_SLOTS = 1

# The WINDOW2 options, in the order of their bits, with xlrd's defaults.
_WINDOW2_options = (
    ("show_formulas", 0), ("show_grid_lines", 1), ("show_sheet_headers", 1), ("panes_are_frozen", 0),
    ("show_zero_values", 1), ("automatic_grid_line_colour", 1), ("columns_from_right_to_left", 0),
    ("show_outline_symbols", 1), ("remove_splits_if_pane_freeze_is_removed", 0), ("sheet_selected", 0),
    ("sheet_visible", 0), ("show_in_page_break_preview", 0),
)

# The cell kind of a number shown in a format of each kind.
cellty_from_fmtty = {FNU: XL_CELL_NUMBER, FUN: XL_CELL_NUMBER, FGE: XL_CELL_NUMBER, FDT: XL_CELL_DATE,
                     FTX: XL_CELL_NUMBER}


def unpack_RK(rk_str):
    """The number of a 4-byte RK value: an integer or the high bits of a double, divided
    by 100 when the lowest bit says so."""
    flags = rk_str[0]
    if flags & 2:
        value = unpack("<i", rk_str)[0] >> 2
    else:
        value = unpack("<d", b"\0\0\0\0" + bytes([flags & 0xFC]) + bytes(rk_str[1:4]))[0]
    return value / 100.0 if flags & 1 else float(value)


class MSODrawing(BaseObject):
    pass


class MSObj(BaseObject):
    pass


class MSTxo(BaseObject):
    pass

ctype_text = {
    XL_CELL_EMPTY: "empty", XL_CELL_TEXT: "text", XL_CELL_NUMBER: "number", XL_CELL_DATE: "xldate",
    XL_CELL_BOOLEAN: "bool", XL_CELL_ERROR: "error", XL_CELL_BLANK: "blank",
}


class Cell:
    """One cell: ctype (XL_CELL_*), value, and xf_index (with formatting_info)."""

    __slots__ = ("ctype", "value", "xf_index")

    def __init__(self, ctype, value, xf_index=None):
        self.ctype = ctype
        self.value = value
        self.xf_index = xf_index

    def __repr__(self):
        if self.xf_index is None:
            return "%s:%r" % (ctype_text[self.ctype], self.value)
        return "%s:%r (XF:%r)" % (ctype_text[self.ctype], self.value, self.xf_index)


empty_cell = Cell(XL_CELL_EMPTY, "")


class Colinfo:
    """A column's width (1/256 of a digit), format, hidden flag and outline level."""

    def __init__(self, width=0, xf_index=-1, hidden=0, outline_level=0, collapsed=0):
        self.width, self.xf_index, self.hidden = width, xf_index, hidden
        self.outline_level, self.collapsed, self.bit1_flag = outline_level, collapsed, 0


class Rowinfo:
    """A row's height (twips) and flags."""

    def __init__(self, height=0, hidden=0, outline_level=0, collapsed=0, xf_index=-1):
        self.height, self.hidden, self.outline_level, self.outline_group_starts_ends = height, hidden, outline_level, 0
        self.collapsed, self.xf_index, self.has_default_height = collapsed, xf_index, 0
        self.additional_space_above = self.additional_space_below = 0
        self.has_default_xf_index = 0 if xf_index < 0 else 1


class Hyperlink:
    """A hyperlink over cells frowx..lrowx, fcolx..lcolx (inclusive): type is "url",
    "local file", "unc" or "workbook"; url_or_path, desc, target, textmark, quicktip."""

    _TYPES = {1: "url", 2: "local file", 3: "unc", 4: "workbook"}

    def __init__(self, link):
        self.frowx, self.lrowx, self.fcolx, self.lcolx = link.FirstRow, link.LastRow, link.FirstCol, link.LastCol
        self.type = self._TYPES.get(link.Type, "unknown")
        self.url_or_path = link.Address or None
        self.desc = link.TextToDisplay or None
        self.target = link.TargetFrame or None
        self.textmark = link.SubAddress or None
        self.quicktip = link.ScreenTip or None


class Note:
    """A cell's comment: text, rowx, colx (the model keeps no author: None)."""

    def __init__(self, comment):
        self.text = comment.Text
        self.rowx, self.colx = comment.Row, comment.Col
        self.author = None
        self.show = 0
        self.rich_text_runlist = [(0, 0)]
        self._object_id = None


class Sheet:
    """One worksheet, as xlrd presents it. Rows and columns count from 0."""

    def __init__(self, book, position, name, native, formatting_info, native_position, native_book=None):
        # native_book: the native book the sheet was read into, when not the book's own
        # (an on_demand sheet, read when first asked for)
        native_book = native_book if native_book is not None else book._book
        self.book = book
        self.name = name
        self.number = position
        self.visibility = 0
        if formatting_info:
            nrows, ncols, _, types, xfs = native._xlrd_grid(True, with_values=False)
            self._types = types  # the kinds row after row; rows become arrays when asked for
        else:
            # The kinds are made when first asked for (see __getattr__): a row_values
            # walk never needs them.
            nrows, ncols = native._xlrd_extent(False)
            xfs = None
        self.nrows, self.ncols = nrows, ncols
        self._native = native
        self._formatting_info = formatting_info
        # Rows are made one at a time for row_values; the whole grid of values only when
        # a cell-by-cell accessor first needs it.
        values = book._values if native_book is book._book else native_book._xlrd_values()
        self._row = native._xlrd_row_reader(values, nrows, ncols, formatting_info)
        if type(self).row_values is Sheet.row_values:
            # The same rows without a Python call around each (as much again as making one).
            self.row_values = self._row
        self._grid = None
        self._xfs = xfs
        self.merged_cells = [tuple(m) for m in native.merged_cells] if formatting_info else []
        self.colinfo_map = {}
        self.rowinfo_map = {}
        self.hyperlink_list = []
        self.hyperlink_map = {}
        self.cell_note_map = {}
        self.defcolwidth = None
        self.standardwidth = None
        self.gcw = (0,) * 256
        self.biff_version = book.biff_version
        self.logfile, self.verbosity = book.logfile, book.verbosity
        self.ragged_rows = book.ragged_rows
        self.formatting_info = formatting_info
        self.utter_max_rows = 65536 if book.biff_version >= 80 else 16384
        self.utter_max_cols = 256
        self.bt, self.bf = array("B", [XL_CELL_EMPTY]), array("h", [-1])
        # (rowx, colx): [(first character, font index), ...] of rich text cells, as xlrd has
        # them with formatting_info.
        self.rich_text_runlist_map = {}
        if formatting_info:
            self.rich_text_runlist_map = {key: [tuple(run) for run in runs] for key, runs in native.rich_text.items()}
        self.col_label_ranges, self.row_label_ranges = [], []
        ws = native_book.control.Worksheets(native_position)
        # The model keeps the default row height and one default column width (STANDARDWIDTH
        # rounded to characters where the file has one, else DEFCOLWIDTH).
        self.defcolwidth = ws.StandardColWidth
        if book.biff_version >= 30:
            self.default_row_height = int(round(ws.StandardRowHeight * 20))
            self.default_row_hidden = self.default_row_height_mismatch = 0
            self.default_additional_space_above = self.default_additional_space_below = 0
        else:
            self.default_row_height = self.default_row_hidden = self.default_row_height_mismatch = None
            self.default_additional_space_above = self.default_additional_space_below = None
        # xlrd counts 0 visible, 1 hidden, 2 very hidden; the model's Visible is -1, 0, 2.
        self.visibility = {-1: 0, 0: 1, 2: 2}.get(ws.Visible, 0)
        self._read_window(ws)
        self.horizontal_page_breaks, self.vertical_page_breaks = [], []
        if formatting_info:
            # (row or column starting the page, first and last + 1 of the other direction)
            breaks = ws.HPageBreaks
            self.horizontal_page_breaks = [(b.Row, b.FirstCol, b.LastCol) for b in (breaks(i) for i in range(breaks.Count))]
            breaks = ws.VPageBreaks
            self.vertical_page_breaks = [(b.Col, b.FirstRow, b.LastRow) for b in (breaks(i) for i in range(breaks.Count))]
        self._read_links_and_notes(ws)
        if formatting_info:
            self._read_layout(ws)
        if self.ragged_rows:
            self._make_ragged()

    def _read_window(self, ws):
        # The window fields as xlrd keeps them from WINDOW2 and SCL.
        window = ws.WorksheetWindow
        self.show_formulas = int(bool(window.DisplayFormulas))
        self.show_grid_lines = int(bool(window.DisplayGridlines))
        self.show_sheet_headers = int(bool(window.DisplayHeadings))
        self.panes_are_frozen = int(window.Pane.Type == 1)
        self.show_zero_values = int(bool(window.DisplayZeros))
        self.automatic_grid_line_colour = int(bool(window.UseAutomaticGridlineColor))
        self.columns_from_right_to_left = 0
        self.show_outline_symbols = int(bool(window.DisplayOutline))
        self.remove_splits_if_pane_freeze_is_removed = 0
        self.sheet_selected = int(bool(window.TabSelected))
        # (the sheet the workbook window shows: the model keeps it there, not per sheet)
        self.sheet_visible = int(self.book._active_sheet == self.number)
        self.show_in_page_break_preview = int(window.View == 1)
        self.first_visible_rowx, self.first_visible_colx = window.ScrollRow, window.ScrollColumn
        if self.biff_version >= 80:
            self.gridline_colour_index, self.gridline_colour_rgb = window.GridlineColorIndex, None
            self.cached_page_break_preview_mag_factor = window.PageBreakPreviewZoom
            self.cached_normal_view_mag_factor = window.NormalViewZoom
        else:
            rgb = window.GridlineColor
            self.gridline_colour_rgb = ((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)
            # (as xlrd: nearest in the book's colour map, which is empty without formatting_info)
            self.gridline_colour_index = nearest_colour_index(self.book.colour_map, self.gridline_colour_rgb)
            self.cached_page_break_preview_mag_factor = self.cached_normal_view_mag_factor = 0
        zoom = ws.Zoom
        self.scl_mag_factor = None if zoom == 100 else zoom
        self._cook_mag_factors()

    def _cook_mag_factors(self):
        # The zooms the two views show: the active view's from SCL (100 without one); the
        # other view's cached one where it is valid (10 to 400; 0 is 60 for the page
        # break preview), else the active view's.
        active = 100 if self.scl_mag_factor is None else self.scl_mag_factor
        if self.show_in_page_break_preview:
            self.cooked_page_break_preview_mag_factor = active
            other = self.cached_normal_view_mag_factor
            self.cooked_normal_view_mag_factor = other if 10 <= other <= 400 else active
        else:
            self.cooked_normal_view_mag_factor = active
            other = self.cached_page_break_preview_mag_factor or 60
            self.cooked_page_break_preview_mag_factor = other if 10 <= other <= 400 else active

    def _make_ragged(self):
        # ragged_rows: each row as long as its last cell (a blank one with
        # formatting_info), as xlrd keeps them.
        types = self._types
        ncols = self.ncols
        values, kinds, xfs = [], [], []
        grid = self._native._xlrd_grid(self._formatting_info)[2] if self.nrows else []
        for r in range(self.nrows):
            row = types[r * ncols:(r + 1) * ncols]
            length = ncols
            while length and row[length - 1] == XL_CELL_EMPTY:
                length -= 1
            values.append(grid[r][:length])
            kinds.append(array("B", row[:length]))
            if self._xfs is not None:
                xfs.append(self._xfs[r][:length])
        self._grid, self._ragged_kinds = values, kinds
        if self._xfs is not None:
            self._xfs = xfs
        self.row_values = self._ragged_row_values

    def _read_links_and_notes(self, ws):
        for i in range(ws.Hyperlinks.Count):
            link = Hyperlink(ws.Hyperlinks(i))
            if link.type == "unknown":
                continue
            self.hyperlink_list.append(link)
            for r in range(link.frowx, link.lrowx + 1):
                for c in range(link.fcolx, link.lcolx + 1):
                    self.hyperlink_map[(r, c)] = link
        for i in range(ws.Comments.Count):
            note = Note(ws.Comments(i))
            self.cell_note_map[(note.rowx, note.colx)] = note

    def _read_layout(self, ws):
        for i in range(ws.ColumnFormats.Count):
            c = ws.ColumnFormats(i)
            info = Colinfo(int(round(c.Width * 256)), c.CellFormatIndex, int(bool(c.Hidden)), c.OutlineLevels,
                           int(bool(c.CollapsedOutline)))
            for col in range(c.FirstCol, min(c.LastCol, 255) + 1):
                self.colinfo_map[col] = info
        for i in range(ws.RowFormats.Count):
            r = ws.RowFormats(i)
            self.rowinfo_map[r.Row] = Rowinfo(int(round(r.Height * 20)), int(bool(r.Hidden)), r.OutlineLevels,
                                              int(bool(r.CollapsedOutline)), r.CellFormatIndex)

    def __getattr__(self, name):
        # Only for attributes not yet set: the cell kinds, made on first use.
        if name == "_types":
            self._types = self._native._xlrd_grid(False, with_values=False)[3]
            return self._types
        raise AttributeError("'Sheet' object has no attribute %r" % name)

    @property
    def _values(self):
        if self._grid is None:
            self._grid = self._native._xlrd_grid(self._formatting_info)[2]
        return self._grid

    # --- cells ---

    def cell(self, rowx, colx):
        xf = self._xfs[rowx][colx] if self._xfs is not None else None
        return Cell(self._kind(rowx, colx), self._values[rowx][colx], xf)

    def cell_value(self, rowx, colx):
        return self._values[rowx][colx]

    def _kind(self, rowx, colx):
        if self.ragged_rows:
            return self._ragged_kinds[rowx][colx]
        if not (-self.nrows <= rowx < self.nrows and -self.ncols <= colx < self.ncols):
            raise IndexError("list index out of range")
        return self._types[(rowx % self.nrows) * self.ncols + colx % self.ncols]

    def _row_kinds(self, rowx):
        if self.ragged_rows:
            return self._ragged_kinds[rowx]
        if not -self.nrows <= rowx < self.nrows:
            raise IndexError("list index out of range")
        start = (rowx % self.nrows) * self.ncols
        return array("B", self._types[start:start + self.ncols])

    def cell_type(self, rowx, colx):
        return self._kind(rowx, colx)

    def cell_xf_index(self, rowx, colx):
        if self._xfs is None:
            raise XLRDError("Feature requires open_workbook(..., formatting_info=True)")
        return self._xfs[rowx][colx]

    # --- rows ---

    def row_len(self, rowx):
        if self._grid is None:
            return len(self._row(rowx))
        return len(self._grid[rowx])

    def row(self, rowx):
        return self.row_slice(rowx)

    def _ragged_row_values(self, rowx, start_colx=0, end_colx=None):
        return self._grid[rowx][start_colx:end_colx]

    def row_values(self, rowx, start_colx=0, end_colx=None):
        row = self._row(rowx) if self._grid is None else self._grid[rowx]
        if start_colx == 0 and end_colx is None and self._grid is None:
            return row  # already a new list
        return row[start_colx:end_colx]

    def row_types(self, rowx, start_colx=0, end_colx=None):
        return self._row_kinds(rowx)[start_colx:end_colx]

    def row_slice(self, rowx, start_colx=0, end_colx=None):
        values, types = self._values[rowx], self._row_kinds(rowx)
        xfs = self._xfs[rowx] if self._xfs is not None else None
        end = len(values) if end_colx is None else end_colx
        return [Cell(types[c], values[c], xfs[c] if xfs is not None else None)
                for c in range(*slice(start_colx, end).indices(len(values)))]

    def get_rows(self):
        return (self.row(r) for r in range(self.nrows))

    # --- columns ---

    def col_slice(self, colx, start_rowx=0, end_rowx=None):
        return [self.cell(r, colx) for r in range(*slice(start_rowx, end_rowx).indices(self.nrows))]

    col = col_slice

    def col_values(self, colx, start_rowx=0, end_rowx=None):
        return [self._values[r][colx] for r in range(*slice(start_rowx, end_rowx).indices(self.nrows))]

    def col_types(self, colx, start_rowx=0, end_rowx=None):
        return [self._kind(r, colx) for r in range(*slice(start_rowx, end_rowx).indices(self.nrows))]

    def computed_column_width(self, colx):
        info = self.colinfo_map.get(colx)
        if info is not None:
            return info.width
        return 8 * 256 if self.standardwidth is None else self.standardwidth

    # --- the sequence forms ---

    def __getitem__(self, item):
        if isinstance(item, tuple):
            return self.cell(*item)
        return self.row(item)

    def __iter__(self):
        return self.get_rows()

    def __repr__(self):
        return "Sheet %3d:<%s>" % (self.number, self.name)
