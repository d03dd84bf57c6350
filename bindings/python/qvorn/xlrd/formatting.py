"""xlrd.formatting's classes, filled from the workbook's fonts, number formats and cell
formats when a workbook is opened with formatting_info=True."""

import re
import sys  # noqa: F401
from struct import unpack  # noqa: F401

from .. import _native
from .biffh import (DEBUG, FDT, FGE, FNU, FTX, FUN, XL_CELL_DATE, XL_CELL_NUMBER, XL_CELL_TEXT, XL_FORMAT,  # noqa: F401
                    XL_FORMAT2, BaseObject, XLRDError, unpack_string, unpack_unicode, upkbits, upkbitsL)
from .timemachine import *  # noqa: F401,F403

built_in_style_names = ["Normal", "RowLevel_", "ColLevel_", "Comma", "Currency", "Percent", "Comma [0]",
                        "Currency [0]", "Hyperlink", "Followed Hyperlink"]


class EqNeAttrs:
    """Equal when all attributes are."""

    def __eq__(self, other):
        return self.__dict__ == other.__dict__

    def __ne__(self, other):
        return self.__dict__ != other.__dict__


def _not_here(name):
    def handler(*args, **kwargs):
        raise NotImplementedError("%s: qvorn reads the formatting records in its own reader" % name)
    handler.__name__ = name
    return handler


# xlrd's record handlers, which qvorn's reader replaces.
(handle_efont, handle_font, handle_format, handle_palette, handle_style, handle_xf, initialise_book, xf_epilogue,
 palette_epilogue, check_colour_indexes_in_obj) = map(_not_here, (
    "handle_efont", "handle_font", "handle_format", "handle_palette", "handle_style", "handle_xf",
    "initialise_book", "xf_epilogue", "palette_epilogue", "check_colour_indexes_in_obj"))


class Font(BaseObject):
    pass


class Format(BaseObject):
    def __init__(self, format_key, ty, format_str):
        self.format_key = format_key
        self.type = ty
        self.format_str = format_str


class XFBorder(BaseObject):
    pass


class XFBackground(BaseObject):
    pass


class XFAlignment(BaseObject):
    pass


class XFProtection(BaseObject):
    pass


class XF(BaseObject):
    pass


# The built-in number formats xlrd knows, with its kind for each (a file stores none of
# them unless it redefines one): their texts in US English where xlrd has one, None for
# the locale's own (currency, CJK and Thai formats). They are this module's own table,
# whatever built-ins the model holds.
std_format_strings = {
    0: "General", 1: "0", 2: "0.00", 3: "#,##0", 4: "#,##0.00", 5: "$#,##0_);($#,##0)",
    6: "$#,##0_);[Red]($#,##0)", 7: "$#,##0.00_);($#,##0.00)", 8: "$#,##0.00_);[Red]($#,##0.00)", 9: "0%",
    10: "0.00%", 11: "0.00E+00", 12: "# ?/?", 13: "# ??/??", 14: "m/d/yy", 15: "d-mmm-yy", 16: "d-mmm",
    17: "mmm-yy", 18: "h:mm AM/PM", 19: "h:mm:ss AM/PM", 20: "h:mm", 21: "h:mm:ss", 22: "m/d/yy h:mm",
    37: "#,##0_);(#,##0)", 38: "#,##0_);[Red](#,##0)", 39: "#,##0.00_);(#,##0.00)",
    40: "#,##0.00_);[Red](#,##0.00)", 41: '_(* #,##0_);_(* (#,##0);_(* "-"_);_(@_)',
    42: '_($* #,##0_);_($* (#,##0);_($* "-"_);_(@_)', 43: '_(* #,##0.00_);_(* (#,##0.00);_(* "-"??_);_(@_)',
    44: '_($* #,##0.00_);_($* (#,##0.00);_($* "-"??_);_(@_)', 45: "mm:ss", 46: "[h]:mm:ss", 47: "mm:ss.0",
    48: "##0.0E+0", 49: "@",
}
STANDARD_FORMATS = std_format_strings

# (first, last, kind) of the built-in ids, both ends included.
fmt_code_ranges = [
    (0, 0, FGE), (1, 13, FNU), (14, 22, FDT), (27, 36, FDT), (37, 44, FNU), (45, 47, FDT), (48, 48, FNU),
    (49, 49, FTX), (50, 58, FDT), (59, 62, FNU), (67, 70, FNU), (71, 81, FDT),
]
std_format_code_types = {key: kind for first, last, kind in fmt_code_ranges for key in range(first, last + 1)}

date_char_dict = {ch: 5 for ch in "ymdhsYMDHS"}
num_char_dict = {ch: 5 for ch in "0#?"}
skip_char_dict = {ch: 1 for ch in " $-+/():"}
non_date_formats = {"0.00E+00": 1, "##0.0E+0": 1, "General": 1, "GENERAL": 1, "general": 1, "@": 1}
fmt_bracketed_sub = re.compile(r"\[[^]]*\]").sub


def is_date_format_string(book, fmt):
    """Whether xlrd takes the number format text `fmt` for a date: quoted text, the
    character after a backslash, underscore or asterisk, bracketed parts and separators
    are passed over; then date letters (y m d h s) against digit places (0 # ?)."""
    kept, quoted, skip_next = [], False, False
    for ch in fmt:
        if skip_next:
            skip_next = False
        elif quoted:
            quoted = ch != '"'
        elif ch == '"':
            quoted = True
        elif ch in "\\_*":
            skip_next = True
        elif ch not in skip_char_dict:
            kept.append(ch)
    reduced = fmt_bracketed_sub("", "".join(kept))
    if reduced in non_date_formats:
        return False
    dates = sum(date_char_dict.get(ch, 0) for ch in reduced)
    numbers = sum(num_char_dict.get(ch, 0) for ch in reduced)
    return dates > numbers if dates and numbers else bool(dates)


def fill_in_standard_formats(book):
    """Adds the built-in formats the file did not define to book.format_map."""
    for key, kind in std_format_code_types.items():
        if key not in book.format_map:
            book.format_map[key] = Format(key, kind, std_format_strings.get(key))


def nearest_colour_index(colour_map, rgb, debug=0):
    """The index of colour_map whose colour is nearest to rgb (ties: the lower index)."""
    best, best_distance = 0, 3 * 256 * 256
    for index, colour in colour_map.items():
        if colour is None:
            continue
        distance = sum((a - b) * (a - b) for a, b in zip(rgb, colour))
        if distance < best_distance:
            best, best_distance = index, distance
    return best


def _rgb(colorref):
    return (colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF)


def _dummy_font():
    # xlrd's stand-in for font index 4, which no file uses.
    font = Font()
    font.font_index = 4
    font.name = "Dummy Font"
    return font


def colour_map_of(control):
    """xlrd's colour_map: the eight fixed colours, the palette's 56, and the system colours
    (None)."""
    colours = {}
    for index in range(8):
        colours[index] = _rgb([0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF,
                               0xFFFF00][index])
    for index in range(8, 64):
        colours[index] = _rgb(control.Colors(index - 8))
    for index in (64, 65, 0x7FFF, 81):
        colours[index] = None
    return colours


def read_formatting(book, control, file_formats):
    """Fills the xlrd lists of `book` from the control's model; `file_formats` are the
    number format positions the file's FORMAT records set, in record order."""
    book.colour_map = colour_map_of(control)
    book.palette_record = []

    book.font_list = []
    fonts = control.XFonts
    heights = _native._font_heights(control)
    # The model keeps a copy of the fourth font at index 4 (which files leave out);
    # xlrd has its stand-in there, and none when the file ends at four fonts.
    count = fonts.Count if fonts.Count != 5 else 4
    for i in range(count):
        if i == 4:
            book.font_list.append(_dummy_font())
            continue
        f = fonts(i)
        font = Font()
        font.font_index = i
        font.name = f.Name
        font.height = heights[i]
        font.bold = 1 if f.Style & 1 else 0
        font.weight = 700 if font.bold else 400
        font.italic = 1 if f.Style & 2 else 0
        font.struck_out = 1 if f.Style & 8 else 0
        font.underlined = 1 if f.Underline else 0
        font.underline_type = f.Underline
        font.outline = font.shadow = 0
        font.colour_index = f.ColorIndex
        font.escapement = f.SubSuperScript
        font.character_set = f.CharSet
        font.family = 0
        book.font_list.append(font)

    # The file's own formats, classified by their text; from BIFF5 on, the built-ins it
    # did not define beside them (before BIFF5 xlrd knows no built-ins).
    book.format_map = {}
    book.format_list = []
    formats = control.NumberFormats
    for key in file_formats:
        text = formats(key)
        fmt = Format(key, FDT if is_date_format_string(book, text) else FGE, text)
        book.format_map[key] = fmt
        book.format_list.append(fmt)
    if book.biff_version >= 50:
        fill_in_standard_formats(book)
    xfs = control.CellFormats
    book.xf_list = []
    for i in range(xfs.Count):
        x = xfs(i)
        xf = XF()
        xf.xf_index = i
        xf.font_index = x.FontIndex
        xf.format_key = x.NumberFormatIndex
        xf.is_style = 1 if x.Type == 1 else 0
        xf.parent_style_index = 0x0FFF if xf.is_style else 0
        alignment = XFAlignment()
        alignment.hor_align = x.HorizAlignment
        alignment.vert_align = x.VertAlignment
        alignment.rotation = x.TextRotationAngle
        alignment.indent_level = x.TextIndent
        alignment.text_wrapped = 1 if x.TextControl & 1 else 0
        alignment.shrink_to_fit = 1 if x.TextControl & 2 else 0
        xf.alignment = alignment
        border = XFBorder()
        names = ("left", "top", "right", "bottom", "diag_down", "diag_up")
        for position, name in enumerate(names[:4]):
            line = x.Borders(position)
            setattr(border, name + "_line_style", line.LineStyle)
            setattr(border, name + "_colour_index", line.ColorIndex)
        xf.border = border
        background = XFBackground()
        background.fill_pattern = x.Interior.Pattern
        background.pattern_colour_index = x.Interior.PatternColorIndex
        background.background_colour_index = x.Interior.ColorIndex
        xf.background = background
        protection = XFProtection()
        protection.cell_locked = 1 if x.CellProtection & 1 else 0
        protection.formula_hidden = 1 if x.CellProtection & 2 else 0
        xf.protection = protection
        book.xf_list.append(xf)

    book.style_name_map = {}
    styles = control.Styles
    for i in range(styles.Count):
        style = styles(i)
        book.style_name_map[style.Name] = (0, style.CellFormatIndex)
