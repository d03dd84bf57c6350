"""CSV as people read it, through `qvorn dump --csv` and `qvorn convert`: dates in ISO 8601
as their formats show them, numbers without needless exponents, the raw form behind --raw,
one file per sheet with names that stay inside their folder; and LibreOffice's CSV of the
same corpus files as a second opinion."""

import csv
import datetime
import io
import os
import re

import pytest
import qvorn
import xlrd

from corpus import corpus_files, libreoffice_csv, run_qvorn


def corpus_file(name):
    return next(p for p in corpus_files() if os.path.basename(p) == name)


def csv_rows(args):
    result = run_qvorn(args, 65001)
    assert result.returncode == 0, result.stderr
    return list(csv.reader(io.StringIO(result.stdout.decode("utf-8"), newline="")))


@pytest.mark.parametrize("name, row, readable, raw", [
    # BIFF2: a d-mmm-yy date and an h:mm:ss time
    ("freexl__simple2003_21.xls", 3, ["3.14", "-56.3089", "0.67", "1967-10-01", "4", "237"],
     ["3.14", "-56.3089", "0.67", "24746", "4", "237"]),
    ("freexl__simple2003_21.xls", 1, ["Cell1", "Cell2", "Cell3", "", "", "23:34:04"],
     ["Cell1", "Cell2", "Cell3", "", "", "0.9819907407407408"]),
    # [h]:mm:ss durations, h:mm, a date and time, a plain number
    ("edr__Test_git_issue_283_TimeSpan.xls", 3, ["1392:00:00", "1392:00:00", "1900-02-27 00:00:00", "58"],
     ["58", "58", "58", "58"]),
    # the 1904 date system
    ("poi__1904DateWindowing.xls", 0, ["2000-01-01", "2000-01-01"], ["35064", "35064"]),
    # booleans and dates
    ("libxls__types.xls", 1, ["", "TRUE", "2017-02-27", "1", "hello"], ["", "TRUE", "41331", "1", "hello"]),
])
def test_readable_and_raw_forms(name, row, readable, raw):
    path = corpus_file(name)
    assert csv_rows(["dump", "--csv", path])[row] == readable
    assert csv_rows(["dump", "--csv", "--raw", path])[row] == raw


def test_every_number_reads_back_exactly_and_integers_need_no_exponent():
    # A sheet of whole numbers past a million and fractions of every size.
    path = corpus_file("freexl__testcase1.xls")
    book = xlrd.open_workbook(path)
    sheet = book.sheet_by_index(0)
    rows = csv_rows(["dump", "--csv", path])
    checked = 0
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            if sheet.cell_type(r, c) != xlrd.XL_CELL_NUMBER:
                continue
            text, value = rows[r][c], sheet.cell_value(r, c)
            assert float(text) == value, (r, c, text)
            if value == int(value) and abs(value) < 1e15:
                assert text == str(int(value)), (r, c, text)
            assert "e" not in text.lower() or not (1e-11 <= abs(value) < 1e15), text
            checked += 1
    assert checked > 100


def odd_names_workbook(folder):
    """A workbook whose sheet names hold what a file name must not."""
    book = qvorn.Book()
    for name in ["Data", "../up", "a/b", "data", "tab\there"]:
        book.add_sheet(name).write(0, 0, name)
    path = os.path.join(str(folder), "odd.xls")
    book.save(path)
    return path


def test_all_sheets_one_file_each_with_safe_names(tmp_path):
    source = odd_names_workbook(tmp_path)
    out = tmp_path / "out"
    out.mkdir()
    result = run_qvorn(["convert", "--all-sheets", source, str(out / "book.csv")], 65001)
    assert result.returncode == 0, result.stderr
    names = ["book.Data.csv", "book.___up.csv", "book.a_b.csv", "book.data (2).csv", "book.tab_here.csv"]
    assert sorted(os.listdir(out)) == sorted(names)
    assert sorted(os.listdir(tmp_path)) == ["odd.xls", "out"]  # nothing written beside or above
    for index, name in enumerate(names):
        dumped = run_qvorn(["dump", "--csv", "--sheet", str(index), source], 65001).stdout
        assert (out / name).read_bytes() == dumped, name
    # A folder that is not there is named once, not once for every sheet.
    missing = run_qvorn(["convert", "--all-sheets", source, str(tmp_path / "none" / "book.csv")], 65001)
    assert missing.returncode == 1 and missing.stderr.count(b"\n") == 1, missing.stderr
    assert b"none: cannot write: no such folder" in missing.stderr


def test_batch_csv_writes_every_sheet_unless_one_is_chosen(tmp_path):
    three = corpus_file("freexl__testbool.xls")  # three sheets
    result = run_qvorn(["convert", "--to", "csv", "--out", str(tmp_path / "all"), three], 65001)
    assert result.returncode == 0, result.stderr
    stem = "freexl__testbool"
    assert sorted(os.listdir(tmp_path / "all")) == [stem + ".Sheet%d.csv" % i for i in (1, 2, 3)]
    assert (tmp_path / "all" / (stem + ".Sheet1.csv")).read_bytes() == run_qvorn(["dump", "--csv", three]).stdout
    chosen = run_qvorn(["convert", "--to", "csv", "--raw", "--sheet", "0", "--out", str(tmp_path / "one"), three])
    assert chosen.returncode == 0, chosen.stderr
    assert os.listdir(tmp_path / "one") == [stem + ".csv"]
    assert (tmp_path / "one" / (stem + ".csv")).read_bytes() == run_qvorn(["dump", "--csv", "--raw", three]).stdout


@pytest.mark.parametrize("args, wrong", [
    (["--raw", "a.xls", "b.xlsx"], b"--raw goes with a CSV output"),
    (["--all-sheets", "a.xls", "b.xml"], b"--all-sheets goes with a CSV output"),
    (["--all-sheets", "--sheet", "1", "a.xls", "b.csv"], b"--sheet and --all-sheets exclude each other"),
])
def test_csv_options_without_a_csv_output(args, wrong):
    result = run_qvorn(["convert"] + args)
    assert result.returncode == 2 and wrong in result.stderr, result.stderr


# The peer check: LibreOffice's CSV of the first sheet (values, not as shown) against ours.
# LibreOffice writes dates in its en-US form (MM/DD/YYYY), booleans as 1 and 0, numbers to
# 15 significant digits (percentages with their sign); it counts days from 1899-12-30 without Excel's 29 February 1900,
# so days before March 1900 are a day apart and are not compared.
PEER_FILES = ["freexl__simple2003_21.xls", "libxls__types.xls", "sheetjs__biff5-ErrorTypes.xls",
              "freexl__testcase1.xls", "deb-r-cran-readxl__deaths.xls", "poi__1904DateWindowing.xls",
              "edr__Test_git_issue_283_TimeSpan.xls", "poi__testEXCEL_4.xls"]
LIBREOFFICE_VALUES = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false"

DATE = re.compile(r"\d{4}-\d\d-\d\d$")
DATE_TIME = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
TIME = re.compile(r"\d\d:\d\d:\d\d$")
ELAPSED = re.compile(r"\d{3,}:\d\d:\d\d$")
INTEGER = re.compile(r"-?\d+$")


def libreoffice_agrees(ours, theirs):
    """Whether LibreOffice's field shows the value of ours; None where it cannot tell."""
    if ours == theirs:
        return True
    if DATE.match(ours) or DATE_TIME.match(ours):
        form = "%Y-%m-%d" if DATE.match(ours) else "%Y-%m-%d %H:%M:%S"
        when = datetime.datetime.strptime(ours, form)
        if when < datetime.datetime(1900, 3, 1):
            return None
        return when.strftime("%m/%d/%Y" if DATE.match(ours) else "%m/%d/%Y %H:%M:%S") == theirs
    if TIME.match(ours) and not ELAPSED.match(ours):
        for form in ("%I:%M:%S %p", "%H:%M:%S"):
            try:
                return datetime.datetime.strptime(theirs, form).strftime("%H:%M:%S") == ours
            except ValueError:
                pass
        return False
    if ours in ("TRUE", "FALSE"):
        return theirs == {"TRUE": "1", "FALSE": "0"}[ours]
    if INTEGER.match(ours):
        return False  # whole numbers must read the same: 1000000, never 1e+06
    try:
        # A percentage keeps its sign even among values (67%).
        value = float(theirs[:-1]) / 100 if theirs.endswith("%") else float(theirs)
        return "%.15g" % float(ours) == "%.15g" % value
    except ValueError:
        return False


@pytest.mark.peer_check
def test_libreoffice_writes_the_same_values(tmp_path):
    files = [corpus_file(name) for name in PEER_FILES]
    theirs = libreoffice_csv(files, tmp_path / "lo", tmp_path / "profile", LIBREOFFICE_VALUES)
    compared, millions, differences = 0, 0, []
    kinds = set()
    for path in files:
        ours = csv_rows(["dump", "--csv", path])
        formulas = csv_rows(["dump", "--csv", "--formulas", path])
        peer = list(csv.reader(io.StringIO(theirs[path].decode("utf-8"), newline="")))
        for r, row in enumerate(ours):
            for c, field in enumerate(row):
                if field == "" or formulas[r][c].startswith("="):
                    continue  # LibreOffice may calculate a formula again
                other = peer[r][c] if r < len(peer) and c < len(peer[r]) else ""
                agrees = libreoffice_agrees(field, other)
                if agrees is None:
                    continue
                compared += 1
                millions += bool(INTEGER.match(field)) and abs(int(field)) >= 1000000
                kinds.add("date" if DATE.match(field) or DATE_TIME.match(field) else "time" if TIME.match(field)
                          else "boolean" if field in ("TRUE", "FALSE") else "error" if field.startswith("#")
                          else "integer" if INTEGER.match(field) else "other")
                if not agrees:
                    differences.append("%s (%d, %d): ours %r, LibreOffice %r" % (os.path.basename(path), r, c, field,
                                                                              other))
    assert not differences, "\n".join(differences[:20])
    assert compared > 1000 and millions > 10, (compared, millions)
    assert kinds >= {"date", "time", "boolean", "error", "integer", "other"}, kinds
