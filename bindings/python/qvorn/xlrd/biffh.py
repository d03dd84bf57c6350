"""The names scripts import from xlrd.biffh: cell kinds, the error texts, XLRDError, the
BIFF record numbers and the small helpers that unpack record fields."""

import sys  # noqa: F401
from struct import unpack

from .._values import _ERROR_TEXTS
from .timemachine import *  # noqa: F401,F403
from .timemachine import fprintf

DEBUG = 0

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

BIFF_FIRST_UNICODE = 80
WBKBLOBAL = 0x5  # (the substream kinds of a BOF record)
WRKSHEET = 0x10

error_text_from_code = dict(_ERROR_TEXTS)

biff_text_from_num = {
    0: "(not BIFF)", 20: "2.0", 21: "2.1", 30: "3", 40: "4S", 45: "4W", 50: "5", 70: "7", 80: "8", 85: "8X",
}

# The BOF record's number in each BIFF version, and its body's length.
bofcodes = (0x0809, 0x0409, 0x0209, 0x0009)
boflen = {0x0809: 8, 0x0409: 6, 0x0209: 6, 0x0009: 4}

# The BIFF record numbers, by xlrd's names.
XL_ARRAY = 0x0221
XL_ARRAY2 = 0x0021
XL_BLANK = 0x0201
XL_BLANK_B2 = 0x0001
XL_BOF = 0x0809
XL_BOOLERR = 0x0205
XL_BOOLERR_B2 = 0x0005
XL_BOTTOMMARGIN = 0x0029
XL_BOUNDSHEET = 0x0085
XL_BOUNDSHEET_CHART = 2
XL_BOUNDSHEET_VB_MODULE = 6
XL_BOUNDSHEET_WORKSHEET = 0
XL_BUILTINFMTCOUNT = 86
XL_CF = 0x01B1
XL_CODEPAGE = 0x0042
XL_COLINFO = 0x007D
XL_COLUMNDEFAULT = 0x0020
XL_COLWIDTH = 0x0024
XL_CONDFMT = 0x01B0
XL_CONTINUE = 0x003C
XL_COUNTRY = 0x008C
XL_DATEMODE = 0x0022
XL_DEFAULTROWHEIGHT = 0x0225
XL_DEFCOLWIDTH = 0x0055
XL_DIMENSION = 0x0200
XL_DIMENSION2 = 0
XL_EFONT = 0x0045
XL_EOF = 0x000A
XL_EXTERNNAME = 0x0023
XL_EXTERNSHEET = 0x0017
XL_EXTSST = 0x00FF
XL_FEAT11 = 0x0872
XL_FILEPASS = 0x002F
XL_FONT = 0x0031
XL_FONT_B3B4 = 0x0231
XL_FOOTER = 0x0015
XL_FORMAT = 0x041E
XL_FORMAT2 = 0x001E
XL_FORMULA = 0x0006
XL_FORMULA3 = 0x0206
XL_FORMULA4 = 0x0406
XL_GCW = 0x00AB
XL_HCENTER = 0x0083
XL_HEADER = 0x0014
XL_HLINK = 0x01B8
XL_HORIZONTALPAGEBREAKS = 0x001B
XL_INDEX = 0x020B
XL_INTEGER = 0x0002
XL_IXFE = 0x0044
XL_LABEL = 0x0204
XL_LABELRANGES = 0x015F
XL_LABELSST = 0x00FD
XL_LABEL_B2 = 0x0004
XL_LEFTMARGIN = 0x0026
XL_MERGEDCELLS = 0x00E5
XL_MSO_DRAWING = 0x00EC
XL_MSO_DRAWING_GROUP = 0x00EB
XL_MSO_DRAWING_SELECTION = 0x00ED
XL_MULBLANK = 0x00BE
XL_MULRK = 0x00BD
XL_NAME = 0x0018
XL_NOTE = 0x001C
XL_NUMBER = 0x0203
XL_NUMBER_B2 = 0x0003
XL_OBJ = 0x005D
XL_PAGESETUP = 0x00A1
XL_PALETTE = 0x0092
XL_PANE = 0x0041
XL_PRINTGRIDLINES = 0x002B
XL_PRINTHEADERS = 0x002A
XL_QUICKTIP = 0x0800
XL_RIGHTMARGIN = 0x0027
XL_RK = 0x027E
XL_ROW = 0x0208
XL_ROW_B2 = 0x0008
XL_RSTRING = 0x00D6
XL_SCL = 0x00A0
XL_SHEETHDR = 0x008F
XL_SHEETPR = 0x0081
XL_SHEETSOFFSET = 0x008E
XL_SHRFMLA = 0x04BC
XL_SST = 0x00FC
XL_STANDARDWIDTH = 0x0099
XL_STRING = 0x0207
XL_STRING_B2 = 0x0007
XL_STYLE = 0x0293
XL_SUPBOOK = 0x01AE
XL_TABLEOP = 0x0236
XL_TABLEOP2 = 0x0037
XL_TABLEOP_B2 = 0x0036
XL_TOPMARGIN = 0x0028
XL_TXO = 0x01B6
XL_UNCALCED = 0x005E
XL_UNKNOWN = 0xFFFF
XL_VCENTER = 0x0084
XL_VERTICALPAGEBREAKS = 0x001A
XL_WINDOW2 = 0x023E
XL_WINDOW2_B2 = 0x003E
XL_WORKBOOK_GLOBALS = 5
XL_WORKBOOK_GLOBALS_4W = 256
XL_WORKSHEET = 16
XL_WRITEACCESS = 0x005C
XL_WSBOOL = 0x0081
XL_XF = 0x00E0
XL_XF2 = 0x0043
XL_XF3 = 0x0243
XL_XF4 = 0x0443
XL_FORMULA_OPCODES = (0x0006, 0x0406, 0x0206)

_cell_opcode_list = [XL_BOOLERR, XL_FORMULA, XL_FORMULA3, XL_FORMULA4, XL_LABEL, XL_LABELSST, XL_MULRK, XL_NUMBER,
                     XL_RK, XL_RSTRING]
_cell_opcode_dict = dict.fromkeys(_cell_opcode_list, 1)

# The record names, by number (the XL_ names without their prefix).
biff_rec_name_dict = {}
for _name, _value in sorted(globals().items()):
    if _name.startswith("XL_") and not _name.startswith("XL_CELL_") and isinstance(_value, int) and _value > 0x0F:
        biff_rec_name_dict.setdefault(_value, _name[3:])

# The Python codecs of the CODEPAGE values that do not name a Windows code page "cpNNNN".
encoding_from_codepage = {
    1200: "utf_16_le", 10000: "mac_roman", 10006: "mac_greek", 10007: "mac_cyrillic", 10029: "mac_latin2",
    10079: "mac_iceland", 10081: "mac_turkish", 32768: "mac_roman", 32769: "cp1252",
}


class XLRDError(Exception):
    """A workbook that cannot be read, or a request that cannot be answered."""


class BaseObject:
    """xlrd's base of the formatting classes: dump() prints the attributes."""

    _repr_these = []

    def dump(self, f=None, header=None, footer=None, indent=0):
        f = f or sys.stdout
        if header is not None:
            print(header, file=f)
        for name, value in sorted(vars(self).items()):
            print("%s%s: %r" % (" " * indent, name, value), file=f)
        if footer is not None:
            print(footer, file=f)


def is_cell_opcode(c):
    return c in _cell_opcode_dict


def upkbits(tgt_obj, src, manifest, local_setattr=setattr):
    """Sets each (shift, mask, name) of `manifest` on tgt_obj from the bits of src."""
    for n, mask, attr in manifest:
        local_setattr(tgt_obj, attr, (src & mask) >> n)


def upkbitsL(tgt_obj, src, manifest, local_setattr=setattr, local_int=int):
    for n, mask, attr in manifest:
        local_setattr(tgt_obj, attr, local_int((src & mask) >> n))


def unpack_string(data, pos, encoding, lenlen=1):
    """An 8-bit text with a count of `lenlen` bytes at pos."""
    nchars = int.from_bytes(data[pos:pos + lenlen], "little")
    pos += lenlen
    return str(data[pos:pos + nchars], encoding)


def unpack_string_update_pos(data, pos, encoding, lenlen=1, known_len=None):
    """(text, position after it) of an 8-bit text."""
    if known_len is not None:
        nchars = known_len
    else:
        nchars = int.from_bytes(data[pos:pos + lenlen], "little")
        pos += lenlen
    return str(data[pos:pos + nchars], encoding), pos + nchars


def _unicode_options(data, pos):
    # (options, rich-text run count, phonetic bytes, position after them) of a BIFF8 text.
    options = data[pos]
    pos += 1
    runs = phonetic = 0
    if options & 0x08:
        runs = unpack("<H", data[pos:pos + 2])[0]
        pos += 2
    if options & 0x04:
        phonetic = unpack("<i", data[pos:pos + 4])[0]
        pos += 4
    return options, runs, phonetic, pos


def unpack_unicode_update_pos(data, pos, lenlen=2, known_len=None):
    """(text, position after it) of a BIFF8 text: count, options, rich-text runs and
    phonetic data passed over."""
    if known_len is not None:
        nchars = known_len
        if not nchars and not data[pos:]:
            return "", pos
    else:
        nchars = int.from_bytes(data[pos:pos + lenlen], "little")
        pos += lenlen
    options, runs, phonetic, pos = _unicode_options(data, pos)
    if options & 0x01:
        text = str(data[pos:pos + 2 * nchars], "utf_16_le")
        pos += 2 * nchars
    else:
        text = str(data[pos:pos + nchars], "latin_1")
        pos += nchars
    return text, pos + 4 * runs + phonetic


def unpack_unicode(data, pos, lenlen=2):
    """The BIFF8 text at pos."""
    nchars = int.from_bytes(data[pos:pos + lenlen], "little")
    if not nchars:
        return ""
    return unpack_unicode_update_pos(data, pos, lenlen)[0]


def unpack_cell_range_address_list_update_pos(output_list, data, pos, biff_version, addr_size=6):
    """Appends (first row, last row + 1, first column, last column + 1) of each address of
    a counted list; answers the position after it."""
    n = unpack("<H", data[pos:pos + 2])[0]
    pos += 2
    for _ in range(n):
        if addr_size == 6:
            ra, rb, ca, cb = unpack("<HHBB", data[pos:pos + 6])
        else:
            ra, rb, ca, cb = unpack("<HHHH", data[pos:pos + 8])
        output_list.append((ra, rb + 1, ca, cb + 1))
        pos += addr_size
    return pos


def hex_char_dump(strg, ofs, dlen, base=0, fout=sys.stdout, unnumbered=False):
    """Prints dlen bytes of strg from ofs as hex and as characters, 16 a line."""
    end = min(len(strg), ofs + dlen)
    pos = ofs
    while pos < end:
        chunk = strg[pos:min(pos + 16, end)]
        hexed = " ".join("%02x" % c for c in chunk)
        chars = "".join(chr(c) if 32 <= c < 127 else "?" for c in chunk)
        prefix = "" if unnumbered else "%5d: " % (base + pos - ofs)
        fprintf(fout, "%s%-48s %s\n", prefix, hexed, chars)
        pos += 16


def _records(mem, stream_offset, stream_len):
    # (position, number, body length) of each record header wholly in the stream.
    pos, end = stream_offset, stream_offset + stream_len
    while pos + 4 <= end:
        rc, length = unpack("<HH", mem[pos:pos + 4])
        yield pos, rc, length
        pos += 4 + length


def biff_dump(mem, stream_offset, stream_len, base=0, fout=sys.stdout, unnumbered=False):
    """Prints each record of a BIFF stream: its position, number, name and body."""
    for pos, rc, length in _records(mem, stream_offset, stream_len):
        fprintf(fout, "%8d %s rc = %04x len = %04x\n", base + pos, biff_rec_name_dict.get(rc, "<UNKNOWN>"), rc,
                length)
        hex_char_dump(mem, pos + 4, length, base + pos + 4, fout, unnumbered)


def biff_count_records(mem, stream_offset, stream_len, fout=sys.stdout):
    """Prints how many records of each name the stream holds."""
    counts = {}
    for _, rc, _ in _records(mem, stream_offset, stream_len):
        name = biff_rec_name_dict.get(rc, "Unknown_0x%04X" % rc)
        counts[name] = counts.get(name, 0) + 1
    for name, count in sorted(counts.items()):
        fprintf(fout, "%8d %s\n", count, name)
