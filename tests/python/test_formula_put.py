"""Formulas put through the object model into a new workbook, whose sheets are then
renamed and removed: our texts follow the sheets, the BIFF8 file we write reads back
with the same formulas (qvorn, xlrd), and LibreOffice (ONE soffice run converting every
file to .xlsx, read with openpyxl) shows the same formulas and calculates them."""

import os
import re
import subprocess

import openpyxl
import pytest
import xlrd

from corpus import peer_environment

FORMULAS = ["=Data!A1*2", "=SUM(Data:Notes!B2)", "=Notes!C3+Report!A9", "=Data!A1+10"]


def make_book(change):
    """A new book of three sheets with values, Report's D1:D4 given FORMULAS through the
    cells' Formula, then `change` applied to the control; answers (book, expected texts,
    expected results of LibreOffice's calculation: None for an error)."""
    import qvorn
    book = qvorn.Book()
    data, report, notes = (book.add_sheet(name) for name in ("Data", "Report", "Notes"))
    data.write(0, 0, 4.0)
    data.write(1, 1, 1.0)
    report.write(1, 1, 0.0)
    report.write(8, 0, 100.0)
    notes.write(1, 1, 20.0)
    notes.write(2, 2, 5.0)
    for row in range(len(FORMULAS)):
        report.write(row, 3, 0.0)
    ctrl = book.control
    for row, text in enumerate(FORMULAS):
        ctrl.Worksheets("Report").Cells.Item(row, 3).Formula = text
    return book, ctrl, change(ctrl)


def renamed(ctrl):
    ctrl.Worksheets(0).Name = "Prices 2026"
    ctrl.Worksheets(2).Name = "Memo"
    ctrl.Worksheets(1).Name = "Summary"
    return (["='Prices 2026'!A1*2", "=SUM('Prices 2026:Memo'!B2)", "=Memo!C3+Summary!A9", "='Prices 2026'!A1+10"],
            [8, 21, 105, 14], "Summary")


def removed(ctrl):
    ctrl.Worksheets.Remove("Notes")
    return (["=Data!A1*2", "=SUM(Data:Report!B2)", "=#REF!C3+Report!A9", "=Data!A1+10"],
            [8, 1, None, 14], "Report")


CHANGES = {"renamed": renamed, "removed": removed}


def texts(ctrl, sheet):
    cells = ctrl.Worksheets(sheet).Cells
    return [cells.Item(row, 3).Formula for row in range(len(FORMULAS))]


def libreoffice_spelling(text):
    """Our text as LibreOffice's .xlsx spells it: a range of sheets with each sheet
    quoted on its own and the cell as a range ('Prices 2026':Memo!B2:B2), and a cell of
    a removed sheet as #REF! alone (Excel's #REF!C3)."""
    def quoted(sheet):
        return sheet if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.]*", sheet) else "'" + sheet + "'"

    def spelt(m):
        return quoted(m.group(1)) + ":" + quoted(m.group(2)) + "!" + m.group(3) + ":" + m.group(3)
    text = re.sub(r"#REF![A-Z]+\d+", "#REF!", text)
    return re.sub(r"'?([^'!:(),=+*]+):([^'!:(),=+*]+)'?!([A-Z]+\d+)", spelt, text)


@pytest.fixture(scope="module")
def written(tmp_path_factory):
    folder = tmp_path_factory.mktemp("formula_put")
    made = {}
    for name, change in CHANGES.items():
        book, ctrl, (expected, results, sheet) = make_book(change)
        assert texts(ctrl, sheet) == expected
        path = str(folder / (name + ".xls"))
        book.save(path)
        made[name] = (path, expected, results, sheet)
    out = folder / "xlsx"
    profile = "file://" + str(folder / "profile")
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx",
                    "--outdir", str(out)] + [m[0] for m in made.values()], capture_output=True, timeout=600,
                   check=True, env=peer_environment())
    return {name: (path, expected, results, sheet, str(out / (name + ".xlsx")))
            for name, (path, expected, results, sheet) in made.items()}


@pytest.mark.parametrize("name", sorted(CHANGES))
def test_our_file_reads_back_with_the_same_formulas(written, name):
    import qvorn
    path, expected, _, sheet, _ = written[name]
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    assert ctrl.Read(path) is True
    assert texts(ctrl, sheet) == expected
    names = xlrd.open_workbook(path).sheet_names()
    assert names == [ctrl.Worksheets(i).Name for i in range(ctrl.Worksheets.Count)]


@pytest.mark.parametrize("name", sorted(CHANGES))
def test_libreoffice_reads_the_same_formulas_and_calculates_them(written, name):
    _, expected, results, sheet, xlsx = written[name]
    assert os.path.exists(xlsx), "LibreOffice did not convert " + name
    formulas = openpyxl.load_workbook(xlsx)[sheet]
    values = openpyxl.load_workbook(xlsx, data_only=True)[sheet]
    for row, (text, result) in enumerate(zip(expected, results), start=1):
        formula = formulas.cell(row, 4).value
        assert isinstance(formula, str) and formula == libreoffice_spelling(text), (row, formula)
        value = values.cell(row, 4).value
        if result is None:
            assert value == "#REF!", (row, value)
        else:
            assert value == pytest.approx(result), (row, value)
