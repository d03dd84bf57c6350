"""A formula whose cached result is the empty text is a text cell holding '' (as xlrd,
LibreOffice and Excel read it), not a blank one: in dump, in the Python values and the
xlrd module, and in every file we write (BIFF8 read by xlrd, .xlsx read by openpyxl,
SpreadsheetML)."""

import os
import xml.etree.ElementTree as ElementTree

import pytest
import xlrd
from openpyxl import load_workbook

import qvorn
import qvorn.xlrd as our_xlrd
from corpus import dump, run_qvorn

CORPUS = os.environ.get("QVORN_CORPUS", "")
# Corpus files with such results (a STRING record of no characters, or result kind 3).
FILES = ["biff8/gnumeric__formats.xls", "biff8/poi__FormulaEvalTestData.xls", "biff8/sheetjs__formula_stress_test.xls",
         "biff8/sheetjs__number_format.xls", "biff8/xlrd__formula_test_sjmachin.xls",
         "biff8/deb-python3-xlrd__namesdemo.xls"]
SS = "{urn:schemas-microsoft-com:office:spreadsheet}"


def empty_results(path):
    """{(sheet position, row, col)} of the formulas whose result dump shows as ''."""
    status, document, message = dump(path, 65001)
    assert status == 0, message
    return {(s, r, c) for s, sheet in enumerate(document["sheets"])
            for r, c, kind, value, *_ in sheet["cells"] if kind == "string-formula" and value == ""}


@pytest.fixture(scope="module")
def found():
    places = {name: empty_results(os.path.join(CORPUS, name)) for name in FILES}
    assert all(places.values()), [name for name, where in places.items() if not where]
    return places


def xlrd_texts(book, places):
    return {(s, r, c): (book.sheet_by_index(s).cell_type(r, c), book.sheet_by_index(s).cell_value(r, c))
            for s, r, c in places}


@pytest.mark.parametrize("name", FILES)
def test_read_as_text_where_xlrd_reads_text(name, found):
    path = os.path.join(CORPUS, name)
    places = found[name]
    expected = {place: (xlrd.XL_CELL_TEXT, "") for place in places}
    assert xlrd_texts(xlrd.open_workbook(path, logfile=open(os.devnull, "w")), places) == expected
    assert xlrd_texts(our_xlrd.open_workbook(path, logfile=open(os.devnull, "w")), places) == expected
    book = qvorn.read(path)
    values = [sheet.values() for sheet in book]
    assert {values[s][r][c] for s, r, c in places} == {""}


@pytest.mark.peer_check
@pytest.mark.parametrize("name", FILES)
def test_every_writer_keeps_the_empty_text(name, found, tmp_path):
    path = os.path.join(CORPUS, name)
    places = found[name]
    outputs = {ext: str(tmp_path / ("copy" + ext)) for ext in (".xls", ".xlsx", ".xml")}
    for out in outputs.values():
        result = run_qvorn(["convert", path, out])
        assert result.returncode == 0, result.stderr

    copy = xlrd.open_workbook(outputs[".xls"], logfile=open(os.devnull, "w"))
    assert xlrd_texts(copy, places) == {place: (xlrd.XL_CELL_TEXT, "") for place in places}
    assert empty_results(outputs[".xls"]) == places

    # openpyxl gives a formula's empty cached text as None of type "str" (t="str").
    package = load_workbook(outputs[".xlsx"], data_only=True)
    cells = {(s, r, c): package.worksheets[s].cell(r + 1, c + 1) for s, r, c in places}
    assert {(cell.data_type, cell.value) for cell in cells.values()} == {("str", None)}
    formulas = load_workbook(outputs[".xlsx"])
    assert all(str(formulas.worksheets[s].cell(r + 1, c + 1).value).startswith("=") for s, r, c in places)

    tables = ElementTree.parse(outputs[".xml"]).getroot().findall(SS + "Worksheet")
    for s, r, c in places:
        cell = xml_cell(tables[s].find(SS + "Table"), r, c)
        assert cell is not None and cell.get(SS + "Formula"), (s, r, c)
        data = cell.find(SS + "Data")
        assert data is not None and data.get(SS + "Type") == "String" and not data.text, (s, r, c)


def xml_cell(table, row, col):
    """The SpreadsheetML cell at (row, col), its ss:Index rules followed."""
    r = -1
    for element in table.findall(SS + "Row"):
        r = int(element.get(SS + "Index", r + 2)) - 1
        if r != row:
            continue
        c = -1
        for cell in element.findall(SS + "Cell"):
            c = int(cell.get(SS + "Index", c + 2)) - 1
            if c == col:
                return cell
            c += int(cell.get(SS + "MergeAcross", 0))
    return None
