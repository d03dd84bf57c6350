"""The defaults a file without them gets: en-US's under UTF-8 and the Western code pages,
the Simplified Chinese installation's under 936. A workbook xlwt writes defines no number
format it takes from the built-in list, so its currency cells show whatever the reader's
list holds; a corpus file's East Asian date ids go to .xlsx as bare ids."""

import os
import re
import zipfile

import pytest
import xlrd
from openpyxl import load_workbook

import qvorn
from corpus import dump, run_qvorn

xlwt = pytest.importorskip("xlwt")

CORPUS = os.environ.get("QVORN_CORPUS", "")
# Cells whose format is an East Asian id (57, 58) that the file does not define.
EAST_ASIAN_FILES = {"biff8/deb-libspreadsheet-parseexcel-perl__FmtTest.xls": ("Format", 40, 0, 57),
                    "biff8/parseexcel__Test2000J.xls": ("Sheet1", 1, 1, 58)}

# xlwt's texts of the built-in formats it writes as ids alone (no FORMAT record).
XLWT_CELLS = [('"$"#,##0_);("$"#,##0)', 5), ('"$"#,##0.00_);[Red]("$"#,##0.00)', 8), ("M/D/YY", 14)]
EN_US = {5: "$#,##0_);($#,##0)", 8: "$#,##0.00_);[Red]($#,##0.00)", 14: "m/d/yy",
         44: '_($* #,##0.00_);_($* (#,##0.00);_($* "-"??_);_(@_)'}
SIMPLIFIED_CHINESE = {5: '"￥"#,##0;"￥"\\-#,##0', 8: '"￥"#,##0.00;[Red]"￥"\\-#,##0.00',
                      44: '_ "￥"* #,##0.00_ ;_ "￥"* \\-#,##0.00_ ;_ "￥"* "-"??_ ;_ @_ ', 14: "yyyy-m-d"}


@pytest.fixture(scope="module")
def xlwt_file(tmp_path_factory):
    """A workbook of ours written by xlwt: 1234.5 in each built-in format of XLWT_CELLS."""
    path = str(tmp_path_factory.mktemp("xlwt") / "dollars.xls")
    book = xlwt.Workbook()
    sheet = book.add_sheet("Amounts")
    for row, (text, _) in enumerate(XLWT_CELLS):
        sheet.write(row, 0, 1234.5, xlwt.easyxf(num_format_str=text))
    book.save(path)
    # xlwt names each of them by its built-in id and writes no FORMAT record for it.
    theirs = xlrd.open_workbook(path, formatting_info=True)
    for row, (_, index) in enumerate(XLWT_CELLS):
        assert theirs.xf_list[theirs.sheet_by_index(0).cell_xf_index(row, 0)].format_key == index
    return path


def model_formats(path, code_page):
    status, document, message = dump(path, code_page, all_objects=True)
    assert status == 0, message
    return document


@pytest.mark.parametrize("code_page, table", [(65001, EN_US), (1252, EN_US), (936, SIMPLIFIED_CHINESE)])
def test_a_file_without_format_records_takes_the_code_pages_built_ins(xlwt_file, code_page, table):
    document = model_formats(xlwt_file, code_page)
    formats = document["number_formats"]
    assert {index: formats[index] for index in table} == table
    fonts = {(f["Name"], f["Size"]) for f in document["fonts"]}
    assert fonts == {("Arial", 10.0)}  # the file's own fonts, whatever the code page


@pytest.mark.peer_check
@pytest.mark.parametrize("code_page, sign", [(65001, "$"), (1252, "$"), (936, "￥")])
def test_an_xlwt_dollar_amount_keeps_its_sign_in_our_xlsx(xlwt_file, tmp_path, code_page, sign):
    out = str(tmp_path / "dollars.xlsx")
    result = run_qvorn(["convert", xlwt_file, out], code_page)
    assert result.returncode == 0, result.stderr
    sheet = load_workbook(out)["Amounts"]
    shown = [sheet.cell(row + 1, 1).number_format for row in range(len(XLWT_CELLS) - 1)]
    assert all(sign in text and ("￥" if sign == "$" else "$") not in text for text in shown), shown
    assert sheet.cell(len(XLWT_CELLS), 1).is_date


def package_part(package, name):
    with zipfile.ZipFile(package) as z:
        return z.read(name).decode("utf-8")


@pytest.mark.parametrize("name", sorted(EAST_ASIAN_FILES))
@pytest.mark.parametrize("code_page", [65001, 936])
def test_east_asian_ids_go_to_xlsx_as_ids(name, code_page, tmp_path):
    sheet_name, row, col, index = EAST_ASIAN_FILES[name]
    out = str(tmp_path / "east_asian.xlsx")
    result = run_qvorn(["convert", os.path.join(CORPUS, name), out], code_page)
    assert result.returncode == 0, result.stderr
    styles = package_part(out, "xl/styles.xml")
    defined = {int(i) for i in re.findall(r'<numFmt numFmtId="(\d+)"', styles)}
    assert not any(27 <= i <= 36 or 50 <= i <= 58 for i in defined), defined
    position = load_workbook(out, read_only=True).sheetnames.index(sheet_name)
    cells = package_part(out, "xl/worksheets/sheet%d.xml" % (position + 1))
    ref = "%s%d" % (chr(ord("A") + col), row + 1)
    xf = int(re.search(r'<c r="%s" s="(\d+)"' % ref, cells).group(1))
    assert 'numFmtId="%d"' % index in re.findall(r"<xf [^>]*>", styles.split("<cellXfs")[1])[xf]
