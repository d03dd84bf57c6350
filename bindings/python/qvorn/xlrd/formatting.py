"""xlrd.formatting's classes, filled from the workbook's fonts, number formats and cell
formats when a workbook is opened with formatting_info=True."""

from .. import _native
from .biffh import FDT, FGE, FNU, BaseObject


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


# Excel's built-in number formats as xlrd names them (US English); the model holds the
# built-ins of its own locale, which a file does not store.
STANDARD_FORMATS = {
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


# The currency and accounting formats, whose text depends on the locale: files define
# them, so the model's text is the file's.
_LOCALE_FORMATS = set(range(5, 9)) | set(range(23, 27)) | set(range(41, 45))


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


def read_formatting(book, control, date_kind, builtins):
    """Fills the xlrd lists of `book` from the control's model."""
    book.colour_map = {}
    for index in range(8):
        book.colour_map[index] = _rgb([0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF,
                                       0xFFFF00][index])
    for index in range(8, 64):
        book.colour_map[index] = _rgb(control.Colors(index - 8))
    for index in (64, 65, 0x7FFF, 81):
        book.colour_map[index] = None
    book.palette_record = []

    book.font_list = []
    fonts = control.XFonts
    heights = _native._font_heights(control)
    for i in range(fonts.Count):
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

    book.format_map = {}
    book.format_list = []
    formats = control.NumberFormats
    texts = [formats(i) for i in range(formats.Count)]
    xfs = control.CellFormats
    used = set()
    book.xf_list = []
    for i in range(xfs.Count):
        x = xfs(i)
        used.add(x.NumberFormatIndex)
    for key, text in enumerate(texts):
        if key < len(builtins) and text == builtins[key] and key not in _LOCALE_FORMATS:
            text = STANDARD_FORMATS.get(key)  # a built-in the file did not define
        if text or key in used:
            kind = date_kind(text or "")
            ty = FGE if key == 0 else (FDT if kind else FNU)
            fmt = Format(key, ty, text)
            book.format_map[key] = fmt
            book.format_list.append(fmt)
    for key in sorted(used - set(book.format_map)):
        # A format no record defined (BIFF2 to BIFF4 files without FORMAT records).
        fmt = Format(key, FGE if key == 0 else FNU, STANDARD_FORMATS.get(key))
        book.format_map[key] = fmt
        book.format_list.append(fmt)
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
