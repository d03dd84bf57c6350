"""qvorn.read on every corpus file against xlrd: sheet sizes, every value and its kind,
dates as xlrd's xldate_as_datetime gives them, merged ranges."""

import datetime
import os

import pytest
import xlrd

import qvorn
from corpus import ansi_code_page_for, corpus_files

# Files read differently from xlrd, each with the reason (the same as the dump's).
KNOWN_DIFFERENCES = {}

# Where the BIFF version differs: the first BOF record of the workbook stream says
# version 0x0500 (BIFF5/7), which is how these files are read; xlrd counts them BIFF8.
BIFF_VERSION_DIFFERENCES = {"poi__SimpleWithPageBreaks.xls", "sheetjs__LONumbers.xls", "edr__Test_git_issue_532_mulcells.xls"}
# xlrd gives no merged ranges for this file although its sheet "Info" holds MERGEDCELLS
# records, which are read here.
MERGED_DIFFERENCES = {"deb-python3-pyspectral__MSG_SEVIRI_Spectral_Response_Characterisation.XLS"}
# xlrd's versions 20 and 21 (BIFF2), 40 and 45 (BIFF4 and its workbooks) are one here.
FAMILY = {20: 2, 21: 2, 30: 3, 40: 4, 45: 4, 50: 5, 70: 5, 80: 8}

FILES = corpus_files()


def expected_value(cell, datemode):
    """What qvorn answers for an xlrd cell."""
    if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return None
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return bool(cell.value)
    if cell.ctype == xlrd.XL_CELL_ERROR:
        return qvorn.CellError(cell.value)
    return cell.value


def same_date(ours, serial, datemode):
    if serial < 0:
        return ours == serial  # no date before the first day: the number stays
    try:
        theirs = xlrd.xldate.xldate_as_datetime(serial, datemode)
    except (ValueError, OverflowError):
        return isinstance(ours, float) and ours == serial
    if isinstance(ours, datetime.datetime):
        return ours == theirs
    if isinstance(ours, datetime.date):
        return datetime.datetime.combine(ours, datetime.time()) == theirs
    if isinstance(ours, datetime.time):
        return serial < 1 and datetime.datetime.combine(theirs.date(), ours) == theirs
    return False


def compare(path):
    """The differences between qvorn.read and xlrd on one file, as readable lines."""
    theirs = xlrd.open_workbook(path, formatting_info=path.endswith(".xls") and _formatting_ok(path))
    qvorn.set_ansi_code_page(ansi_code_page_for(theirs))
    book = qvorn.read(path)
    problems = []
    if book.datemode != theirs.datemode:
        problems.append("datemode %d, xlrd %d" % (book.datemode, theirs.datemode))
    name = os.path.basename(path)
    if FAMILY[book.biff_version] != FAMILY[theirs.biff_version] and name not in BIFF_VERSION_DIFFERENCES:
        problems.append("biff_version %d, xlrd %d" % (book.biff_version, theirs.biff_version))
    old = theirs.biff_version < 50
    unused = list(range(len(book)))
    plain = xlrd.open_workbook(path)
    for index, sheet in enumerate(plain.sheets()):
        match = next((i for i in unused if old or book[i].name == sheet.name), None)
        if match is None:
            problems.append("sheet %r is missing" % sheet.name)
            continue
        unused.remove(match)
        ours = book[match]
        if (ours.nrows, ours.ncols) != (sheet.nrows, sheet.ncols):
            problems.append("%s: %dx%d, xlrd %dx%d" % (sheet.name, ours.nrows, ours.ncols, sheet.nrows, sheet.ncols))
            continue
        values = ours.values()
        raw = ours.values(dates=False)
        for r in range(sheet.nrows):
            for c, cell in enumerate(sheet.row(r)):
                got = values[r][c]
                if cell.ctype == xlrd.XL_CELL_DATE:
                    if raw[r][c] != cell.value or type(raw[r][c]) not in (float, int) or not same_date(got, cell.value, theirs.datemode):
                        problems.append("%s(%d,%d): %r, xlrd date %r" % (sheet.name, r, c, got, cell.value))
                elif got != expected_value(cell, theirs.datemode) or \
                        (cell.ctype == xlrd.XL_CELL_NUMBER and type(got) not in (float, int)):
                    # xlrd answers every number as float; integer cells (BIFF2) are int here.
                    problems.append("%s(%d,%d): %r, xlrd %r (kind %d)" % (sheet.name, r, c, got, cell.value, cell.ctype))
        if theirs is not plain and theirs.nsheets == plain.nsheets and name not in MERGED_DIFFERENCES:
            merged = sorted(theirs.sheet_by_index(index).merged_cells)
            if sorted(ours.merged_cells) != merged:
                problems.append("%s: merged %r, xlrd %r" % (sheet.name, ours.merged_cells, merged))
    return problems


def _formatting_ok(path):
    try:
        xlrd.open_workbook(path, formatting_info=True)
        return True
    except Exception:
        return False


@pytest.mark.parametrize("path", FILES, ids=[os.path.relpath(f, os.path.dirname(os.path.dirname(f))) for f in FILES])
def test_values_match_xlrd(path):
    try:
        xlrd.open_workbook(path)
    except Exception:
        # xlrd cannot read it: ours reads it, or fails with one of its exceptions.
        try:
            qvorn.read(path).sheets
        except (qvorn.ReadError, qvorn.EncryptedError, ValueError):
            pass
        return
    problems = compare(path)
    name = os.path.basename(path)
    if name in KNOWN_DIFFERENCES:
        assert problems, "listed as different but now matches: " + KNOWN_DIFFERENCES[name]
    else:
        assert not problems, "\n".join(problems[:20])
