"""Every corpus file that qvorn reads is written again as BIFF8, and two peers compare
our file with the original: xlrd must read exactly the same cell values from both, and
LibreOffice must convert both to the same CSV text.
Files xlrd cannot read must still give a file of ours that it reads."""

import csv
import io
import os
import subprocess

import pytest
import xlrd

import qvorn
from corpus import ansi_code_page_for, corpus_files, dump

FILES = corpus_files()
LIBREOFFICE_RUN = 200
IDS = [os.path.relpath(f, os.path.dirname(os.path.dirname(f))) for f in FILES]

# Files whose copy differs for a peer, each with the reason. A difference not listed
# here fails the test, and so does a listed file that no longer differs.
XLRD_DIFFERENCES = {
    # The BIFF7 "Book" stream is read (it is listed first); xlrd reads "Workbook".
    "calamine__biff5-rich-text-string.xls": "the Book stream is read, xlrd reads Workbook",
    "gnumeric__formats.xls": "the Book stream is read, xlrd reads Workbook",
}
# Differences in LibreOffice's CSV of cells that hold formulas in the original are
# expected: LibreOffice calculates some formulas again (or cannot parse them), while the
# copy holds their cached results as plain values. The files below differ elsewhere.
CSV_DIFFERENCES = {
    "calamine__biff5-rich-text-string.xls": "the Book stream is read, LibreOffice reads Workbook",
    "edr__as3xls_BIFF2.xls": "LibreOffice ignores the 1904 date system of a BIFF2 file; the copy keeps it",
    "freexl__simple2003_4WB.xlw": "LibreOffice shows this BIFF4 workbook without its number formats; the copy has them",
    # Cells whose format takes its number format from a named style: styles are written
    # as the six fixed STYLE records, so the file's own styles are not there to find.
    "calamine__optional_records.xls": "number formats of named styles",
    "poi__29982.xls": "number formats of named styles",
    "poi__53446.xls": "number formats of named styles",
    "poi__FormulaEvalTestData.xls": "number formats of named styles",
}

# The code page a file's 8-bit text is in, where its file does not say.
CODE_PAGES = {
    # No CODEPAGE record; its fonts use the Cyrillic character set, as LibreOffice sees.
    "edr__Test_git_issue_411.xls": 1251,
}


def code_page_for(path):
    if os.path.basename(path) in CODE_PAGES:
        return CODE_PAGES[os.path.basename(path)]
    try:
        return ansi_code_page_for(xlrd.open_workbook(path, on_demand=True))
    except Exception:
        return 1252


def read(path):
    """A control holding the file, or None: BIFF8 text is read with UTF-8 as the code
    page (it holds all of it), older files' 8-bit text with the code page they are in."""
    for code_page in (65001, code_page_for(path)):
        qvorn.set_ansi_code_page(code_page)
        ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
        if not ctrl.Read(path):
            return None
        if ctrl.FileFormat >= 6:
            return ctrl
    return ctrl


@pytest.fixture(scope="module")
def written(tmp_path_factory):
    """Each readable corpus file written by qvorn: {original: (our copy, code page)}."""
    out = tmp_path_factory.mktemp("written")
    copies = {}
    for path in FILES:
        ctrl = read(path)
        if ctrl is None:
            continue
        copy = str(out / (os.path.basename(path) + ".ours.xls"))
        assert ctrl.Write(copy), path
        copies[path] = (copy, qvorn.ansi_code_page())
    qvorn.set_ansi_code_page(936)
    assert len(copies) > 150
    return copies


@pytest.fixture(scope="module")
def csv_texts(written, tmp_path_factory):
    """LibreOffice's CSV of every original that has a copy and of the copy, by path."""
    out = tmp_path_factory.mktemp("csv")
    profile = "file://" + str(tmp_path_factory.mktemp("profile"))
    inputs = list(written) + [copy for copy, _ in written.values()]
    # One soffice run converts at most 247 files and then stops without a word, so the
    # files go in runs of 200.
    for start in range(0, len(inputs), LIBREOFFICE_RUN):
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", str(out)]
                       + inputs[start:start + LIBREOFFICE_RUN], capture_output=True, timeout=600, check=True)
    texts = {}
    for path in inputs:
        csv = out / (os.path.splitext(os.path.basename(path))[0] + ".csv")
        texts[path] = csv.read_bytes() if csv.exists() else None
    return texts


def xlrd_values(book):
    """{sheet name: {(row, col): (kind, value)}} of the cells that hold something."""
    sheets = {}
    for sheet in book.sheets():
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if cell.ctype == xlrd.XL_CELL_TEXT and cell.value == "":
                    continue  # an empty text result is a blank cell in our files
                cells[(r, c)] = (cell.ctype, cell.value)
        sheets[sheet.name] = cells
    return sheets


@pytest.mark.parametrize("path", FILES, ids=IDS)
def test_xlrd_reads_the_same_values(path, written):
    if path not in written:
        return  # qvorn does not read it (encrypted, damaged): nothing was written
    name = os.path.basename(path)
    ours = xlrd.open_workbook(written[path][0])  # a file of ours always opens
    try:
        original = xlrd.open_workbook(path)
    except Exception:
        return
    theirs, mine = xlrd_values(original), xlrd_values(ours)
    problems = []
    old = original.biff_version < 50
    unmatched = list(mine)
    for sheet_name, cells in theirs.items():
        # Sheet names are cut to 31 characters; BIFF2 to BIFF4 sheets are named after
        # their file by both readers, so they match by position.
        match = unmatched[0] if old and unmatched else sheet_name[:31] if sheet_name[:31] in unmatched else None
        if match is None:
            problems.append("sheet %r is missing" % sheet_name)
            continue
        unmatched.remove(match)
        for where in sorted(set(cells) | set(mine[match])):
            if cells.get(where) != mine[match].get(where):
                problems.append("%s%s: %r, xlrd reads %r from the original"
                                % (sheet_name, where, mine[match].get(where), cells.get(where)))
    if name in XLRD_DIFFERENCES:
        assert problems, "listed as different but now matches: " + XLRD_DIFFERENCES[name]
    else:
        assert not problems, "\n".join(problems[:20])


def csv_cells(text):
    return {(r, c): field for r, row in enumerate(csv.reader(io.StringIO(text.decode("utf-8", "replace"))))
            for c, field in enumerate(row) if field != ""}


def formula_places(path, code_page):
    """Where the first sheet of the original holds formula cells."""
    status, document, message = dump(path, code_page)
    assert status == 0, message
    return {(r, c) for r, c, kind, _, _, *_ in document["sheets"][0]["cells"] if kind.endswith("formula")}


@pytest.mark.parametrize("path", FILES, ids=IDS)
def test_libreoffice_shows_the_same_text(path, written, csv_texts):
    if path not in written:
        return
    copy, code_page = written[path]
    theirs, mine = csv_texts[path], csv_texts[copy]
    assert mine is not None or theirs is None, "LibreOffice does not convert our copy"
    if theirs is None or theirs == mine:
        return  # LibreOffice does not read the original, or both show the same
    a, b = csv_cells(theirs), csv_cells(mine)
    formulas = formula_places(path, code_page)
    problems = ["%s: %r, the original shows %r" % (where, b.get(where), a.get(where))
                for where in sorted(set(a) | set(b)) if a.get(where) != b.get(where) and where not in formulas]
    name = os.path.basename(path)
    if name in CSV_DIFFERENCES:
        assert problems, "listed as different but now matches: " + CSV_DIFFERENCES[name]
    else:
        assert not problems, "\n".join(problems[:20])
