"""The value and style classes of the native API: CellError, Style, and the exceptions."""


class ReadError(OSError):
    """A workbook file that is missing or cannot be read (errno, strerror, filename)."""


class _MissingFile(ReadError, FileNotFoundError):
    """ReadError for a file that does not exist (also a FileNotFoundError)."""


class _NotPermitted(ReadError, PermissionError):
    """ReadError for a file the user may not read (also a PermissionError)."""


def _read_error(code, reason, filename):
    """The ReadError for an errno: FileNotFoundError and PermissionError catch theirs."""
    import errno
    kind = {errno.ENOENT: _MissingFile, errno.EACCES: _NotPermitted}.get(code, ReadError)
    return kind(code, reason, filename)


class EncryptedError(ValueError):
    """An encrypted workbook that no password at hand opens ("needs a password", "wrong
    password"), or one encrypted in a way that cannot be read: nothing of it is read."""


_ERROR_TEXTS = {
    0x00: "#NULL!",
    0x07: "#DIV/0!",
    0x0F: "#VALUE!",
    0x17: "#REF!",
    0x1D: "#NAME?",
    0x24: "#NUM!",
    0x2A: "#N/A",
}
_ERROR_CODES = {text: code for code, text in _ERROR_TEXTS.items()}


class CellError:
    """The value of an error cell: ``code`` (BIFF error code, 0x07) and ``text`` ("#DIV/0!").

    CellError("#N/A") and CellError(0x2A) are the same value; str() gives the text.
    """

    __slots__ = ("code", "text")

    def __init__(self, code_or_text):
        if isinstance(code_or_text, str):
            if code_or_text not in _ERROR_CODES:
                raise ValueError("not an error value: %r" % code_or_text)
            code = _ERROR_CODES[code_or_text]
        else:
            code = int(code_or_text)
            if not 0 <= code <= 255:
                raise ValueError("an error code is a byte: %r" % code_or_text)
        object.__setattr__(self, "code", code)
        object.__setattr__(self, "text", _ERROR_TEXTS.get(code, "#ERR%d!" % code))

    def __setattr__(self, name, value):
        raise AttributeError("CellError is immutable")

    @property
    def _qvorn_error_code(self):
        return self.code

    def __eq__(self, other):
        return isinstance(other, CellError) and other.code == self.code

    def __hash__(self):
        return hash(("CellError", self.code))

    def __repr__(self):
        return "CellError(%r)" % self.text

    def __str__(self):
        return self.text


_LINES = {"none": 0, "thin": 1, "medium": 2, "dashed": 3, "dotted": 4, "thick": 5, "double": 6, "hair": 7}
_HORIZONTAL = {"general": 0, "left": 1, "center": 2, "centre": 2, "right": 3, "fill": 4, "justify": 5}
_VERTICAL = {"top": 0, "center": 1, "centre": 1, "bottom": 2, "justify": 3}
_COLOURS = {
    "black": 0x000000, "white": 0xFFFFFF, "red": 0xFF0000, "green": 0x00FF00, "blue": 0x0000FF,
    "yellow": 0xFFFF00, "magenta": 0xFF00FF, "cyan": 0x00FFFF, "gray": 0x808080, "grey": 0x808080,
    "silver": 0xC0C0C0, "orange": 0xFF9900, "navy": 0x000080, "maroon": 0x800000, "olive": 0x808000,
    "purple": 0x800080, "teal": 0x008080,
}


def _colour(value, name):
    if value is None:
        return None
    if isinstance(value, str):
        text = value.strip().lower()
        if text in _COLOURS:
            return _COLOURS[text]
        if len(text) == 7 and text[0] == "#" and all(ch in "0123456789abcdef" for ch in text[1:]):
            return int(text[1:], 16)
    elif isinstance(value, tuple) and len(value) == 3 and all(isinstance(x, int) and 0 <= x <= 255 for x in value):
        return (value[0] << 16) | (value[1] << 8) | value[2]
    elif isinstance(value, int) and not isinstance(value, bool) and 0 <= value <= 0xFFFFFF:
        return value
    raise ValueError("%s: a colour is '#RRGGBB', a name such as 'red', (r, g, b) or 0xRRGGBB, not %r" % (name, value))


def _choice(value, table, name):
    if value is None:
        return None
    if value is True and table is _LINES:
        return 1
    key = str(value).lower()
    if key not in table:
        raise ValueError("%s must be one of %s, not %r" % (name, ", ".join(sorted(table)), value))
    return table[key]


class Style:
    """A simple cell style: the font, fill, border, number format and alignment of a cell.

    Every argument is optional; what is left out keeps the workbook's default.

    font: face name ("Arial"); size: points; bold, italic: bool; color: the text colour;
    fill: a solid background colour; border: "thin", "medium", "thick", "dashed",
    "dotted", "double", "hair" (or True for thin) on all four edges; number_format: an
    Excel number format ("0.00", "yyyy-mm-dd"); align: "left", "center", "right",
    "fill", "justify", "general"; valign: "top", "center", "bottom", "justify"; wrap:
    wrap the text. Colours are "#RRGGBB", a name ("red"), (r, g, b) or 0xRRGGBB, and
    are stored as the nearest colour of the workbook's palette.
    """

    __slots__ = ("font", "size", "bold", "italic", "color", "fill", "border", "number_format", "align", "valign",
                 "wrap", "_key")

    def __init__(self, font=None, size=None, bold=None, italic=None, color=None, fill=None, border=None,
                 number_format=None, align=None, valign=None, wrap=None):
        if font is not None and not isinstance(font, str):
            raise TypeError("font is a face name")
        if size is not None and not (isinstance(size, (int, float)) and 1 <= size <= 409):
            raise ValueError("size is in points, 1 to 409")
        if number_format is not None and not isinstance(number_format, str):
            raise TypeError("number_format is a format text such as '0.00'")
        values = dict(font=font, size=size, bold=None if bold is None else bool(bold),
                      italic=None if italic is None else bool(italic), color=color, fill=fill, border=border,
                      number_format=number_format, align=align, valign=valign,
                      wrap=None if wrap is None else bool(wrap))
        for name, value in values.items():
            object.__setattr__(self, name, value)
        key = (font, size, values["bold"], values["italic"], _colour(color, "color"), _colour(fill, "fill"),
               _choice(border, _LINES, "border"), number_format, _choice(align, _HORIZONTAL, "align"),
               _choice(valign, _VERTICAL, "valign"), values["wrap"])
        object.__setattr__(self, "_key", key)

    def __setattr__(self, name, value):
        raise AttributeError("Style is immutable; make a new one")

    def __eq__(self, other):
        return isinstance(other, Style) and other._key == self._key

    def __hash__(self):
        return hash(self._key)

    def __repr__(self):
        given = ["%s=%r" % (name, getattr(self, name)) for name in self.__slots__[:-1] if getattr(self, name) is not None]
        return "Style(%s)" % ", ".join(given)
