"""xlrd.timemachine's names: the helpers xlrd kept from its Python 2 days."""

import sys
from io import BytesIO as BYTES_IO  # noqa: F401

python_version = sys.version_info[:2]
EXCEL_TEXT_TYPES = (str, bytes, bytearray)
REPR = ascii
xrange = range
unichr = chr


def BYTES_LITERAL(text):
    return text.encode("latin1")


def UNICODE_LITERAL(text):
    return text


def BYTES_ORD(byte):
    return byte


def unicode(data, encoding):
    return data.decode(encoding)


def ensure_unicode(text):
    return text


def fprintf(f, fmt, *args):
    f.write(fmt % args if args else fmt)


print_function = None  # (a __future__ feature in Python 2)
