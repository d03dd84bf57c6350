"""xlrd.compdoc's names. The compound document is read by qvorn's own reader; this module
holds the exception for a damaged one and the format's constants."""

import sys  # noqa: F401
from array import array  # noqa: F401
from struct import unpack  # noqa: F401

from .timemachine import *  # noqa: F401,F403

SIGNATURE = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"
EOCSID = -2  # end of a sector chain
FREESID = -1
SATSID = -3  # a sector of the allocation table
MSATSID = -4  # a sector of the master allocation table
EVILSID = -5  # a sector that points at itself


class CompDocError(Exception):
    """A damaged compound document."""


class DirNode:
    """A directory entry: its id, name, type, size, first sector and tree links."""

    def __init__(self, DID=0, name="", etype=0, tot_size=0, first_SID=-2, left_DID=-1, right_DID=-1, root_DID=-1):
        self.DID, self.name, self.etype, self.tot_size = DID, name, etype, tot_size
        self.first_SID, self.left_DID, self.right_DID, self.root_DID = first_SID, left_DID, right_DID, root_DID
        self.children = []
        self.parent = -1


class CompDoc:
    """xlrd reads compound documents with this class; qvorn reads them in its own reader,
    so a script that makes one directly is told so."""

    def __init__(self, mem, logfile=sys.stdout, DEBUG=0, ignore_workbook_corruption=False):
        raise NotImplementedError("qvorn.xlrd reads the compound document in qvorn's reader: use open_workbook")


def x_dump_line(alist, stride, f, dpos, equal=0):
    f.write("%5d%s %s\n" % (dpos, "*" if equal else " ", " ".join(str(x) for x in alist[dpos:dpos + stride])))


def dump_list(alist, stride, f=sys.stdout):
    for dpos in range(0, len(alist), stride):
        x_dump_line(alist, stride, f, dpos)
