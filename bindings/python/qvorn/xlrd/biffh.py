"""The names scripts import from xlrd.biffh: cell kinds, the error texts, XLRDError."""

from .._values import _ERROR_TEXTS

XL_CELL_EMPTY = 0
XL_CELL_TEXT = 1
XL_CELL_NUMBER = 2
XL_CELL_DATE = 3
XL_CELL_BOOLEAN = 4
XL_CELL_ERROR = 5
XL_CELL_BLANK = 6

FUN, FDT, FNU, FGE, FTX = range(5)  # number format kinds: unknown, date, number, general, text
DATEFORMAT = FDT
NUMBERFORMAT = FNU

error_text_from_code = dict(_ERROR_TEXTS)

biff_text_from_num = {
    0: "(not BIFF)", 20: "2.0", 21: "2.1", 30: "3", 40: "4S", 45: "4W", 50: "5", 70: "7", 80: "8", 85: "8X",
}


class XLRDError(Exception):
    """A workbook that cannot be read, or a request that cannot be answered."""


class BaseObject:
    """xlrd's base of the formatting classes: dump() prints the attributes."""

    def dump(self, f=None, header=None, footer=None, indent=0):
        import sys
        f = f or sys.stdout
        if header is not None:
            print(header, file=f)
        for name, value in sorted(vars(self).items()):
            print("%s%s: %r" % (" " * indent, name, value), file=f)
        if footer is not None:
            print(footer, file=f)
