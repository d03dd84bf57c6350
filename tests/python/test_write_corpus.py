"""Every corpus file that qvorn reads is written again as BIFF8, and two peers compare
our file with the original: xlrd must read exactly the same cell values from both, and
LibreOffice must convert both to the same CSV text.
Files xlrd cannot read must still give a file of ours that it reads."""

import csv
import io
import os

import pytest
import xlrd

import qvorn
from corpus import (CODE_PAGES, assert_as_listed, corpus_files, dump, libreoffice_csv, open_like_qvorn,
                    value_differences)

FILES = corpus_files()
IDS = [os.path.relpath(f, os.path.dirname(os.path.dirname(f))) for f in FILES]

# Files whose copy differs for a peer, each with the reason. A difference not listed
# here fails the test, and so does a listed file that no longer differs.
XLRD_DIFFERENCES = {
}
# Differences in LibreOffice's CSV of cells that hold formulas in the original are
# expected: LibreOffice calculates some formulas again (or cannot parse them), while the
# copy holds their cached results as plain values. The files below differ elsewhere.
CSV_DIFFERENCES = {
    "edr__as3xls_BIFF2.xls": "LibreOffice ignores the 1904 date system of a BIFF2 file; the copy keeps it",
    "freexl__simple2003_4WB.xlw": "LibreOffice shows this BIFF4 workbook without its number formats; the copy has them",
    # Cells whose format takes its number format from a named style: styles are written
    # as the six fixed STYLE records, so the file's own styles are not there to find.
    "calamine__optional_records.xls": "number formats of named styles",
    "poi__29982.xls": "number formats of named styles",
    "poi__53446.xls": "number formats of named styles",
    "poi__FormulaEvalTestData.xls": "number formats of named styles",
}

def read(path):
    """A control holding the file, or None; UTF-8 is the model's code page, so every
    file's text is held whole."""
    qvorn.set_ansi_code_page(65001)
    qvorn.set_file_code_page(CODE_PAGES.get(os.path.basename(path), 0))
    try:
        ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
        return ctrl if ctrl.Read(path) else None
    finally:
        qvorn.set_file_code_page(0)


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
    qvorn.set_ansi_code_page(65001)
    assert len(copies) > 150
    return copies


@pytest.fixture(scope="module")
def csv_texts(written, tmp_path_factory):
    """LibreOffice's CSV of every original that has a copy and of the copy, by path."""
    inputs = list(written) + [copy for copy, _ in written.values()]
    return libreoffice_csv(inputs, tmp_path_factory.mktemp("csv"), tmp_path_factory.mktemp("profile"))


@pytest.mark.parametrize("path", FILES, ids=IDS)
def test_xlrd_reads_the_same_values(path, written):
    if path not in written:
        return  # qvorn does not read it (encrypted, damaged): nothing was written
    name = os.path.basename(path)
    ours = xlrd.open_workbook(written[path][0])  # a file of ours always opens
    try:
        if name in CODE_PAGES:
            original = xlrd.open_workbook(path, encoding_override="cp%d" % CODE_PAGES[name])
        else:
            original = open_like_qvorn(path)
    except Exception:
        return
    assert_as_listed(name, value_differences(original, ours), XLRD_DIFFERENCES)


def csv_cells(text):
    return {(r, c): field for r, row in enumerate(csv.reader(io.StringIO(text.decode("utf-8", "replace"))))
            for c, field in enumerate(row) if field != ""}


def formula_places(path, code_page):
    """Where the first sheet of the original holds formula cells."""
    status, document, message = dump(path, code_page)
    assert status == 0, message
    return {(r, c) for r, c, kind, _, _, *_ in document["sheets"][0]["cells"] if kind.endswith("formula")}


def csv_differences(path, code_page, theirs, mine):
    """Cells where LibreOffice's CSV of a copy differs from its CSV of the original,
    formula cells left out (their results are recalculated)."""
    if theirs == mine:
        return []
    a, b = csv_cells(theirs), csv_cells(mine)
    formulas = formula_places(path, code_page)
    return ["%s: %r, the original shows %r" % (where, b.get(where), a.get(where))
            for where in sorted(set(a) | set(b)) if a.get(where) != b.get(where) and where not in formulas]


@pytest.mark.parametrize("path", FILES, ids=IDS)
def test_libreoffice_shows_the_same_text(path, written, csv_texts):
    if path not in written:
        return
    copy, code_page = written[path]
    theirs, mine = csv_texts[path], csv_texts[copy]
    assert mine is not None or theirs is None, "LibreOffice does not convert our copy"
    if theirs is None:
        return  # LibreOffice does not read the original
    assert_as_listed(os.path.basename(path), csv_differences(path, code_page, theirs, mine), CSV_DIFFERENCES)
