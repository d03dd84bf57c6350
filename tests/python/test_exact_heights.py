"""Font heights and row heights as the file gives them in twips, fractions of a point
included (8.5, 9.75, 11.95 point fonts; 10.9 point rows of BIFF3 and BIFF4 files), in
our BIFF8 copy as xlrd reads it and in our .xlsx as openpyxl reads it."""

import os

import pytest
import xlrd
from openpyxl import load_workbook

from corpus import run_qvorn

CORPUS = os.environ.get("QVORN_CORPUS", "")
# Files with fonts of a fraction of a point, and with rows of one, of every version.
FONT_FILES = ["biff8/poi__29982.xls", "biff8/edr__Test_Issue_11818_OutOfRange.xls",
              "biff8/gnumeric__chart-tests-excel.xls", "biff8/poi__BOOK_in_capitals.xls", "biff4/poi__testEXCEL_4.xls"]
ROW_FILES = ["biff3/poi__testEXCEL_3.xls", "biff4/freexl__simple2003_4.xls", "biff2/freexl__simple2003_21.xls",
             "biff8/edr__Test_Issue_11818_OutOfRange.xls"]


def xlrd_book(path, **options):
    return xlrd.open_workbook(path, logfile=open(os.devnull, "w"), **options)


@pytest.fixture(scope="module")
def copies(tmp_path_factory):
    """Our .xls and .xlsx of every file above: {name: (xls, xlsx)}."""
    out = tmp_path_factory.mktemp("heights")
    made = {}
    for name in sorted(set(FONT_FILES + ROW_FILES)):
        base = str(out / os.path.basename(name))
        for target in (base + ".ours.xls", base + ".xlsx"):
            result = run_qvorn(["convert", os.path.join(CORPUS, name), target])
            assert result.returncode == 0, result.stderr
        made[name] = (base + ".ours.xls", base + ".xlsx")
    return made


def font_heights(book):
    """The twips of the fonts cells use, as xlrd reads them."""
    used = set()
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                if sheet.cell_type(r, c) != xlrd.XL_CELL_EMPTY:
                    used.add(book.font_list[book.xf_list[sheet.cell_xf_index(r, c)].font_index].height)
    return used


@pytest.mark.peer_check
@pytest.mark.parametrize("name", FONT_FILES)
def test_font_heights_of_fractions_of_a_point(name, copies):
    original = xlrd_book(os.path.join(CORPUS, name), formatting_info=True)
    heights = {f.height for i, f in enumerate(original.font_list) if i != 4}
    assert any(h % 20 for h in heights), "the file has a font of a fraction of a point"
    xls, xlsx = copies[name]
    copy = xlrd_book(xls, formatting_info=True)
    assert {f.height for i, f in enumerate(copy.font_list) if i != 4} == heights
    if original.biff_version >= 80:  # older files read the cells of the first sheet alone
        assert font_heights(copy) == font_heights(original)
    package = load_workbook(xlsx)
    sizes = {font.sz for font in package._fonts}
    assert sizes == {h / 20 for h in heights}, sorted(sizes)


@pytest.mark.peer_check
@pytest.mark.parametrize("name", ROW_FILES)
def test_row_heights_of_fractions_of_a_point(name, copies):
    original = xlrd_book(os.path.join(CORPUS, name), formatting_info=True)
    sheet = original.sheet_by_index(0)
    custom = {r: info.height for r, info in sheet.rowinfo_map.items() if info.height % 20}
    assert custom, "the first sheet has a row of a fraction of a point"
    xls, xlsx = copies[name]
    copied = xlrd_book(xls, formatting_info=True).sheet_by_index(0).rowinfo_map
    assert {r: copied[r].height for r in custom} == custom
    rows = load_workbook(xlsx).worksheets[0].row_dimensions
    assert {r: rows[r + 1].ht for r in custom} == {r: h / 20 for r, h in custom.items()}


@pytest.mark.peer_check
def test_a_new_books_fonts_in_points_to_the_twip(tmp_path):
    """qvorn.Book() under UTF-8 starts with en-US's Arial 10; a style's 8.5 points stay
    8.5 in BIFF8 (xlrd) and .xlsx (openpyxl)."""
    import qvorn

    previous = qvorn.ansi_code_page()
    qvorn.set_ansi_code_page(65001)
    try:
        book = qvorn.Book()
        sheet = book.add_sheet("Sizes")
        sheet.write(0, 0, "plain")
        for row, size in enumerate([8.5, 9.75, 11.95], start=1):
            sheet.write(row, 0, "sized", qvorn.Style(font="Tahoma", size=size))
        with pytest.raises(ValueError):
            sheet.write(5, 0, "huge", qvorn.Style(size=1e9))
        book.save(tmp_path / "sizes.xls")
        book.save(tmp_path / "sizes.xlsx")
    finally:
        qvorn.set_ansi_code_page(previous)
    theirs = xlrd_book(str(tmp_path / "sizes.xls"), formatting_info=True)
    s = theirs.sheet_by_index(0)
    fonts = [theirs.font_list[theirs.xf_list[s.cell_xf_index(r, 0)].font_index] for r in range(4)]
    assert [(f.name, f.height) for f in fonts] == [("Arial", 200), ("Tahoma", 170), ("Tahoma", 195),
                                                   ("Tahoma", 239)]
    package = load_workbook(tmp_path / "sizes.xlsx")["Sizes"]
    assert [package.cell(r + 1, 1).font.sz for r in range(4)] == [10, 8.5, 9.75, 11.95]


@pytest.mark.peer_check
def test_libreoffice_reads_fractions_of_a_point_from_our_spreadsheetml(tmp_path):
    """The .xml writer's font sizes and row heights in points, fractions kept, as
    LibreOffice imports them (its .xlsx read back by openpyxl)."""
    import shutil
    import subprocess

    from corpus import peer_environment

    name = "biff8/edr__Test_Issue_11818_OutOfRange.xls"
    xml = str(tmp_path / "heights.xml")
    result = run_qvorn(["convert", os.path.join(CORPUS, name), xml])
    assert result.returncode == 0, result.stderr
    soffice = shutil.which("soffice")
    if not soffice:
        pytest.fail("LibreOffice (soffice) is not installed: run scripts/install-deps.sh test")
    subprocess.run([soffice, "--headless", "-env:UserInstallation=file://" + str(tmp_path / "profile"),
                    "--infilter=MS Excel 2003 XML", "--convert-to", "xlsx", "--outdir", str(tmp_path / "lo"), xml],
                   capture_output=True, timeout=300, check=True, env=peer_environment())
    theirs = load_workbook(str(tmp_path / "lo" / "heights.xlsx"))
    original = xlrd_book(os.path.join(CORPUS, name), formatting_info=True)
    used = font_heights(original)
    assert any(h % 20 for h in used)
    sizes = {round(font.sz * 20) for font in theirs._fonts if font.sz}
    assert used <= sizes, (sorted(used), sorted(sizes))
    sheet = original.sheet_by_index(0)
    custom = {r: info.height for r, info in sheet.rowinfo_map.items() if info.height % 20 and info.height_mismatch}
    rows = theirs.worksheets[0].row_dimensions
    assert custom and all(round(rows[r + 1].ht * 20) == h for r, h in custom.items())
