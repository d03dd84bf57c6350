"""xlrd.formula's names for defined names: Operand, Ref3D, the operand kinds, and the
evaluation of a name's formula as xlrd does it for the simple forms (constants, 3-D
references and areas, their unions, & of constants, parentheses). Anything else
evaluates to an unknown operand ("?")."""

import copy  # noqa: F401
import operator as opr  # noqa: F401
import struct
import sys  # noqa: F401
from struct import unpack  # noqa: F401

from .biffh import (BaseObject, XLRDError, error_text_from_code, hex_char_dump,  # noqa: F401
                    unpack_string_update_pos, unpack_unicode_update_pos)
from .timemachine import *  # noqa: F401,F403

oBOOL, oERR, oNUM, oREF, oREL, oSTRG, oUNK = 3, 4, 2, -1, -2, 1, 0
okind_dict = {-2: "oREL", -1: "oREF", 0: "oUNK", 1: "oSTRG", 2: "oNUM", 3: "oBOOL", 4: "oERR"}

_ERROR_TEXT = {0x00: "#NULL!", 0x07: "#DIV/0!", 0x0F: "#VALUE!", 0x17: "#REF!", 0x1D: "#NAME?", 0x24: "#NUM!",
               0x2A: "#N/A"}
_LEFT_RANK = 90  # what xlrd's operands of references and constants carry


class Operand:
    """A value of a name's formula: kind (oREF, oNUM, ...), value, text as xlrd renders it."""

    def __init__(self, akind=None, avalue=None, arank=0, atext="?"):
        self.kind = oUNK if akind is None else akind
        self.value = avalue
        self.rank = arank
        self.text = atext

    def __repr__(self):
        return "Operand(kind=%s, value=%r, text=%r)" % (okind_dict.get(self.kind, "?%r" % self.kind), self.value,
                                                          self.text)


class Ref3D(tuple):
    """(shtxlo, shtxhi, rowxlo, rowxhi, colxlo, colxhi), the high ends exclusive, and the
    relative flags of each (1 where the number is an offset from the cell using it)."""

    def __init__(self, atuple):
        self.coords = atuple[0:6]
        self.relflags = atuple[6:]
        if not self.relflags:
            self.relflags = (0, 0, 0, 0, 0, 0)
        (self.shtxlo, self.shtxhi, self.rowxlo, self.rowxhi, self.colxlo, self.colxhi) = self.coords

    def __repr__(self):
        if not self.relflags or self.relflags == (0, 0, 0, 0, 0, 0):
            return "Ref3D(coords=%r)" % (self.coords,)
        return "Ref3D(coords=%r, relflags=%r)" % (self.coords, self.relflags)


def _colname(colx):
    name = ""
    colx += 1
    while colx > 0:
        colx, rest = divmod(colx - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


# What xlrd puts for the sheets of a reference it cannot place in the workbook.
_SHEET_CODES = {-1: "???", -2: "internal; deleted sheet", -3: "internal; macro sheet", -4: "<<external>>"}


def _sheet_text(book, lo, hi):
    if lo < 0:
        text = _SHEET_CODES.get(lo, "?")
        return "'%s'" % text if " " in text else text
    names = book._sheet_names

    def one(x):
        return names[x] if 0 <= x < len(names) else "?"

    text = one(lo) if hi - lo <= 1 else "%s:%s" % (one(lo), one(hi - 1))
    if any(c in text for c in " '"):
        text = "'%s'" % text.replace("'", "''")
    return text


def _ref_text(book, ref):
    shtxlo, shtxhi, rowxlo, rowxhi, colxlo, colxhi = ref.coords
    flags = ref.relflags
    if any(flags):
        def part(value, relative, letter):
            if not relative:
                return "%s%d" % (letter, value + 1)
            return "%s[%d]" % (letter, value) if value else letter

        first = part(rowxlo, flags[2], "R") + part(colxlo, flags[4], "C")
        last = part(rowxhi - 1, flags[3], "R") + part(colxhi - 1, flags[5], "C")
    else:
        first = "$%s$%d" % (_colname(colxlo), rowxlo + 1)
        last = "$%s$%d" % (_colname(colxhi - 1), rowxhi)
    cells = first if (rowxhi - rowxlo, colxhi - colxlo) == (1, 1) and not any(flags) else first + ":" + last
    return "%s!%s" % (_sheet_text(book, shtxlo, shtxhi), cells)


def _number_text(value):
    return repr(float(value))


def _concat_text(operand):
    if operand.kind == oSTRG:
        return operand.value
    if operand.kind == oNUM:
        value = operand.value
        return "%d" % value if value == int(value) else repr(value)
    if operand.kind == oBOOL:
        return "TRUE" if operand.value else "FALSE"
    return None


class _Tokens:
    def __init__(self, data):
        self.data = data

    def u8(self, at):
        return self.data[at]

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def i16(self, at):
        return struct.unpack_from("<h", self.data, at)[0]


def _signed(value, span):
    """A field of `span` values read as a two's-complement offset."""
    return value - span if value >= span // 2 else value


def _biff8_row_col(row, col):
    """A row and a column field of a BIFF8 reference as (row, col, row relative, col
    relative); relative parts are signed offsets."""
    row_rel, col_rel = (col >> 15) & 1, (col >> 14) & 1
    col &= 0xFF
    return (_signed(row, 0x10000) if row_rel else row), (_signed(col, 0x100) if col_rel else col), row_rel, col_rel


def _biff5_row_col(row, col):
    row_rel, col_rel = (row >> 15) & 1, (row >> 14) & 1
    row &= 0x3FFF
    return (_signed(row, 0x4000) if row_rel else row), (_signed(col, 0x100) if col_rel else col), row_rel, col_rel


def _reference(book, token, data, at, biff, spans):
    """A ptgRef3d or ptgArea3d at `at`: (Operand or None when the sheets are not this
    workbook's, the size of the token)."""
    t = _Tokens(data)
    area = token == 0x3B
    if biff >= 80:
        size = 11 if area else 7
        if at + size > len(data):
            return None, size
        span = spans[t.u16(at + 1)] if t.u16(at + 1) < len(spans) else None
        if span is None:
            return None, size
        if not span[0]:
            lo, hi = -4, -3
        elif span[1] < 0:
            lo, hi = -2, -1
        else:
            lo, hi = span[1], span[2] + 1
        if area:
            r1, c1, rr1, cr1 = _biff8_row_col(t.u16(at + 3), t.u16(at + 7))
            r2, c2, rr2, cr2 = _biff8_row_col(t.u16(at + 5), t.u16(at + 9))
        else:
            r1, c1, rr1, cr1 = _biff8_row_col(t.u16(at + 3), t.u16(at + 5))
            r2, c2, rr2, cr2 = r1, c1, rr1, cr1
    else:
        size = 21 if area else 18
        if at + size > len(data):
            return None, size
        if t.i16(at + 1) >= 0:  # another workbook's sheets
            lo, hi = -4, -3
        else:
            lo, hi = t.u16(at + 11), t.u16(at + 13) + 1
        if area:
            r1, c1, rr1, cr1 = _biff5_row_col(t.u16(at + 15), t.u8(at + 19))
            r2, c2, rr2, cr2 = _biff5_row_col(t.u16(at + 17), t.u8(at + 20))
        else:
            r1, c1, rr1, cr1 = _biff5_row_col(t.u16(at + 15), t.u8(at + 17))
            r2, c2, rr2, cr2 = r1, c1, rr1, cr1
    flags = (0, 0, rr1, rr2, cr1, cr2)
    coords = (lo, hi, r1, r2 + 1, c1, c2 + 1)
    ref = Ref3D(coords + flags if any(flags) else coords)
    kind = oREL if any(flags) else oREF
    return Operand(kind, [ref], _LEFT_RANK, _ref_text(book, ref)), size


_ARITHMETIC = {0x03: ("+", lambda a, b: a + b), 0x04: ("-", lambda a, b: a - b), 0x05: ("*", lambda a, b: a * b),
               0x06: ("/", lambda a, b: a / b), 0x07: ("^", lambda a, b: a ** b)}


def _number_of(operand):
    if operand.kind in (oNUM, oBOOL):
        return float(operand.value)
    if operand.kind == oSTRG:
        try:
            return float(operand.value)
        except ValueError:
            return None
    return None


def _single_area(operand):
    """The one Ref3D of an absolute reference to one area of one sheet, else None."""
    if operand.kind != oREF or len(operand.value) != 1:
        return None
    ref = operand.value[0]
    return ref if ref.shtxlo >= 0 and ref.shtxhi == ref.shtxlo + 1 else None


def _combine_areas(left, right, token):
    """Intersection (0x0F) or range (0x11) of two areas of one sheet, as Ref3D or None."""
    a, b = _single_area(left), _single_area(right)
    if a is None or b is None or a.shtxlo != b.shtxlo:
        return None
    if token == 0x0F:
        rows = max(a.rowxlo, b.rowxlo), min(a.rowxhi, b.rowxhi)
        cols = max(a.colxlo, b.colxlo), min(a.colxhi, b.colxhi)
        if rows[0] >= rows[1] or cols[0] >= cols[1]:
            return None
    else:
        rows = min(a.rowxlo, b.rowxlo), max(a.rowxhi, b.rowxhi)
        cols = min(a.colxlo, b.colxlo), max(a.colxhi, b.colxhi)
    return Ref3D((a.shtxlo, a.shtxhi) + rows + cols)


def evaluate(book, data, biff, spans, name_result=None):
    """The Operand a name's expression `data` evaluates to, as xlrd evaluates it;
    name_result(index) answers the Operand of another name (by its position)."""
    if not data:
        return Operand(oUNK, None, 0, "?")
    t = _Tokens(data)
    stack = []
    at = 0
    unknown = Operand(oUNK, None, 0, "?")
    try:
        while at < len(data):
            token = data[at]
            # The reference tokens come in three classes (0x2_, 0x4_, 0x6_): one meaning.
            base = (token & 0x1F) | 0x20 if 0x20 <= token < 0x80 else token
            if token == 0x1E:
                stack.append(Operand(oNUM, float(t.u16(at + 1)), _LEFT_RANK, _number_text(t.u16(at + 1))))
                at += 3
            elif token == 0x1F:
                value = struct.unpack_from("<d", data, at + 1)[0]
                stack.append(Operand(oNUM, value, _LEFT_RANK, _number_text(value)))
                at += 9
            elif token == 0x1D:
                value = data[at + 1]
                stack.append(Operand(oBOOL, value, _LEFT_RANK, "TRUE" if value else "FALSE"))
                at += 2
            elif token == 0x1C:
                code = data[at + 1]
                stack.append(Operand(oERR, code, _LEFT_RANK, '"%s"' % _ERROR_TEXT.get(code, "#?")))
                at += 2
            elif token == 0x17:
                count = data[at + 1]
                if biff >= 80:
                    wide = data[at + 2] & 1
                    raw = data[at + 3:at + 3 + count * (2 if wide else 1)]
                    text = raw.decode("utf-16-le" if wide else "latin-1")
                    at += 3 + len(raw)
                else:
                    raw = data[at + 2:at + 2 + count]
                    text = raw.decode(book.encoding or "latin-1", "replace")
                    at += 2 + count
                stack.append(Operand(oSTRG, text, _LEFT_RANK, '"%s"' % text.replace('"', '""')))
            elif base in (0x3A, 0x3B):
                operand, size = _reference(book, base, data, at, biff, spans)
                stack.append(operand if operand is not None else Operand(oUNK, None, 0, "?"))
                at += size
            elif base in (0x3C, 0x3D):
                stack.append(Operand(oERR, None, _LEFT_RANK, "?"))
                at += (11 if base == 0x3D else 7) if biff >= 80 else (21 if base == 0x3D else 18)
            elif base in (0x26, 0x27, 0x28, 0x29):
                # A sub-expression's wrapper: the tokens inside follow.
                at += (3 if base == 0x29 else 7) if biff >= 80 else (3 if base == 0x29 else 5)
            elif base in (0x23, 0x39):
                # A defined name; ptgNameX names one through a book, here only this one.
                if base == 0x39:
                    if biff < 80:
                        return unknown
                    span = spans[t.u16(at + 1)] if t.u16(at + 1) < len(spans) else None
                    if span is None or not span[0]:
                        return unknown
                    index = t.u16(at + 3) - 1
                    at += 7
                else:
                    index = t.u16(at + 1) - 1
                    at += 5 if biff >= 80 else 15
                names = book.name_obj_list
                other = name_result(index) if name_result is not None and 0 <= index < len(names) else None
                if other is None:
                    return unknown
                text = names[index].name
                if names[index].scope >= 0:
                    text = "%s!%s" % (_sheet_text(book, names[index].scope, names[index].scope + 1), text)
                stack.append(Operand(other.kind, other.value, other.rank, text))
            elif token == 0x19 and at + 1 < len(data) and data[at + 1] in (0x00, 0x01, 0x40, 0x41):
                at += 4 if biff >= 30 else 3  # white space, a volatile mark: nothing to evaluate
            elif token in _ARITHMETIC:
                right, left = stack.pop(), stack.pop()
                sign, apply = _ARITHMETIC[token]
                a, b = _number_of(left), _number_of(right)
                text = "%s%s%s" % (left.text, sign, right.text)
                try:
                    value = None if a is None or b is None else float(apply(a, b))
                except (ArithmeticError, ValueError, TypeError):  # (a complex power, too)
                    value = None
                stack.append(Operand(oUNK, None, _LEFT_RANK, text) if value is None
                             else Operand(oNUM, value, _LEFT_RANK, text))
                at += 1
            elif token in (0x0F, 0x11):
                right, left = stack.pop(), stack.pop()
                text = "%s%s%s" % (left.text, " " if token == 0x0F else ":", right.text)
                ref = _combine_areas(left, right, token)
                stack.append(Operand(oUNK, None, _LEFT_RANK, text) if ref is None
                             else Operand(oREF, [ref], _LEFT_RANK, text))
                at += 1
            elif token == 0x15:
                operand = stack.pop()
                stack.append(Operand(operand.kind, operand.value, operand.rank, "(%s)" % operand.text))
                at += 1
            elif token == 0x10:
                right, left = stack.pop(), stack.pop()
                text = ",".join("(?)" if o.kind == oERR and o.text == "?" else o.text for o in (left, right))
                if left.kind in (oREF, oREL) and right.kind in (oREF, oREL):
                    kind = oREL if oREL in (left.kind, right.kind) else oREF
                    stack.append(Operand(kind, left.value + right.value, _LEFT_RANK, text))
                else:
                    kind = oERR if oERR in (left.kind, right.kind) else oUNK
                    stack.append(Operand(kind, None, _LEFT_RANK, text))
                at += 1
            elif token == 0x08:
                right, left = stack.pop(), stack.pop()
                a, b = _concat_text(left), _concat_text(right)
                text = "%s&%s" % (left.text, right.text)
                if a is None or b is None:
                    stack.append(Operand(oUNK, None, _LEFT_RANK, text))
                else:
                    stack.append(Operand(oSTRG, a + b, _LEFT_RANK, text))
                at += 1
            else:
                return unknown
    except (IndexError, struct.error, ValueError, ArithmeticError):  # a damaged expression
        return unknown
    if len(stack) != 1:
        return unknown
    return stack[0]


# --- the rest of xlrd.formula's public names ---

oMSNG = 5  # a missing argument
okind_dict[oMSNG] = "oMSNG"

FMLA_TYPE_CELL, FMLA_TYPE_SHARED, FMLA_TYPE_ARRAY = 1, 2, 4
FMLA_TYPE_COND_FMT, FMLA_TYPE_DATA_VAL, FMLA_TYPE_NAME = 8, 16, 32
ALL_FMLA_TYPES = 63
FMLA_TYPEDESCR_MAP = {1: "CELL", 2: "SHARED", 4: "ARRAY", 8: "COND-FMT", 16: "DATA-VAL", 32: "NAME"}

LEAF_RANK, FUNC_RANK = 90, 90
STACK_ALARM_LEVEL, STACK_PANIC_LEVEL = 5, 10
listsep = ","  # the separator of function arguments in formula texts

# Token numbers of the binary operators, as xlrd names them.
tAdd, tSub, tMul, tDiv, tPower, tConcat = 0x03, 0x04, 0x05, 0x06, 0x07, 0x08
tLT, tLE, tEQ, tGE, tGT, tNE = 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E
error_opcodes = {0x07, 0x08, 0x0A, 0x0B, 0x1C, 0x1D, 0x2F}

__all__ = [
    "oBOOL", "oERR", "oNUM", "oREF", "oREL", "oSTRG", "oUNK", "decompile_formula", "dump_formula",
    "evaluate_name_formula", "okind_dict", "rangename3d", "rangename3drel", "cellname", "cellnameabs", "colname",
    "FMLA_TYPE_CELL", "FMLA_TYPE_SHARED", "FMLA_TYPE_ARRAY", "FMLA_TYPE_COND_FMT", "FMLA_TYPE_DATA_VAL",
    "FMLA_TYPE_NAME", "Operand", "Ref3D",
]


class FormulaError(Exception):
    pass


def colname(colx):
    """'A' for 0, 'AA' for 26."""
    return _colname(colx)


def cellname(rowx, colx):
    """'A1' for (0, 0)."""
    return "%s%d" % (_colname(colx), rowx + 1)


def cellnameabs(rowx, colx, r1c1=0):
    """'$A$1' for (0, 0); 'R1C1' with r1c1."""
    if r1c1:
        return "R%d%s" % (rowx + 1, "C%d" % (colx + 1))
    return "$%s$%d" % (_colname(colx), rowx + 1)


def colnamerel(colx, colxrel, bcolx=None, r1c1=0):
    """A column, relative (an offset from bcolx) or absolute, in A1 or R1C1 style."""
    if colxrel and bcolx is not None:
        colx += bcolx
    if r1c1:
        if not colxrel:
            return "C%d" % (colx + 1)
        return "C[%d]" % colx if colx else "C"
    return _colname(colx) if colxrel else "$" + _colname(colx)


def rownamerel(rowx, rowxrel, browx=None, r1c1=0):
    """A row, relative (an offset from browx) or absolute, in A1 or R1C1 style."""
    if not rowxrel:
        return "R%d" % (rowx + 1) if r1c1 else "$%d" % (rowx + 1)
    if r1c1:
        return "R[%d]" % rowx if rowx else "R"
    return "%d" % ((browx + rowx) % 65536 + 1)


def cellnamerel(rowx, colx, rowxrel, colxrel, browx=None, bcolx=None, r1c1=0):
    """A cell with relative parts; R1C1 style where there is no base cell to add them to."""
    if not rowxrel and not colxrel:
        return cellnameabs(rowx, colx, r1c1)
    if (rowxrel and browx is None) or (colxrel and bcolx is None):
        r1c1 = True
    column = colnamerel(colx, colxrel, bcolx, r1c1)
    row = rownamerel(rowx, rowxrel, browx, r1c1)
    return row + column if r1c1 else column + row


def rangename2d(rlo, rhi, clo, chi, r1c1=0):
    """'$A$1:$B$2' of rows rlo..rhi-1 and columns clo..chi-1; one cell alone as '$A$1'."""
    if r1c1:
        return None
    if rhi == rlo + 1 and chi == clo + 1:
        return cellnameabs(rlo, clo, r1c1)
    return "%s:%s" % (cellnameabs(rlo, clo, r1c1), cellnameabs(rhi - 1, chi - 1, r1c1))


def rangename2drel(rlo_rhi_clo_chi, rlorel_rhirel_clorel_chirel, browx=None, bcolx=None, r1c1=0):
    rlo, rhi, clo, chi = rlo_rhi_clo_chi
    rlorel, rhirel, clorel, chirel = rlorel_rhirel_clorel_chirel
    if (rlorel or rhirel) and browx is None:
        r1c1 = True
    if (clorel or chirel) and bcolx is None:
        r1c1 = True
    return "%s:%s" % (cellnamerel(rlo, clo, rlorel, clorel, browx, bcolx, r1c1),
                      cellnamerel(rhi - 1, chi - 1, rhirel, chirel, browx, bcolx, r1c1))


def quotedsheetname(shnames, shx):
    """The sheet's name as a reference writes it (in quotes where it holds a space or a
    quote); the codes of sheets outside the workbook as xlrd words them."""
    if shx >= 0:
        shname = shnames[shx]
    else:
        shname = {-1: "?internal; any sheet?", -2: "internal; deleted sheet", -3: "internal; macro sheet",
                  -4: "<<external>>"}.get(shx, "?error %d?" % shx)
    if "'" in shname:
        return "'" + shname.replace("'", "''") + "'"
    if " " in shname:
        return "'" + shname + "'"
    return shname


def sheetrange(book, slo, shi):
    names = book.sheet_names()
    text = quotedsheetname(names, slo)
    if slo != shi - 1:
        text += ":" + quotedsheetname(names, shi - 1)
    return text


def sheetrangerel(book, srange, srangerel):
    slo, shi = srange
    slorel, shirel = srangerel
    if not slorel and not shirel:
        return sheetrange(book, slo, shi)
    return "%s:%s" % (quotedsheetname(book.sheet_names(), slo), quotedsheetname(book.sheet_names(), shi - 1))


def rangename3d(book, ref3d):
    """'Sheet1!$A$1:$B$2' of an absolute Ref3D."""
    coords = ref3d.coords
    return "%s!%s" % (sheetrange(book, *coords[:2]), rangename2d(*coords[2:6]))


def rangename3drel(book, ref3d, browx=None, bcolx=None, r1c1=0):
    """The text of a Ref3D with relative parts."""
    coords, relflags = ref3d.coords, ref3d.relflags
    shdesc = sheetrangerel(book, coords[:2], relflags[:2])
    rngdesc = rangename2drel(coords[2:6], relflags[2:6], browx, bcolx, r1c1)
    if not shdesc:
        return rngdesc
    return "%s!%s" % (shdesc, rngdesc)


def num2strg(num):
    """A number as xlrd writes one in a formula's text: whole numbers without '.0'."""
    text = repr(num)
    if text.endswith(".0"):
        text = text[:-2]
    return text


def nop(x):
    return x


def evaluate_name_formula(bk, nobj, namex, blah=0, level=0):
    """Names are evaluated when the workbook is opened: nobj.result holds the answer."""
    if nobj.result is None and not nobj.macro:
        raise FormulaError("the formula of name %r is not evaluated" % nobj.name)


def decompile_formula(bk, fmla, fmlalen, fmlatype=None, browx=None, bcolx=None, blah=0, level=0, r1c1=0):
    """xlrd's decompiler of cell formulas: qvorn gives formula texts through the native
    API (qvorn.read(path)[sheet].formula(row, col))."""
    raise NotImplementedError("use qvorn.read(path)[sheet].formula(row, col) for formula texts")


def dump_formula(bk, data, fmlalen, bv, reldelta, blah=0, isname=0):
    raise NotImplementedError("qvorn.xlrd does not dump formula tokens")
