"""qvorn.xlrd's public surface beside Debian's xlrd: the helpers, the exceptions, the
sequence forms and the names scripts import from its submodules."""

import os

import pytest
import xlrd

import qvorn
import qvorn.xlrd as qxlrd
from corpus import corpus_files

SAMPLE = os.path.join(os.environ.get("QVORN_CORPUS", ""), "biff8", "freexl__oocalc_simple97.xls")


@pytest.fixture(autouse=True)
def utf8_model():
    qvorn.set_ansi_code_page(65001)
    yield


def both(path=SAMPLE, **options):
    return xlrd.open_workbook(path, **options), qxlrd.open_workbook(path, **options)


@pytest.mark.parametrize("serial", [0.0, 0.5, 1.0, 59.0, 60.0, 61.0, 61.25, 1462.0, 43831.999999, 2958465.5, -1.0,
                                    3e6, 45000.123456789])
@pytest.mark.parametrize("datemode", [0, 1, 2])
def test_xldate_functions_answer_as_xlrd(serial, datemode):
    for name in ("xldate_as_tuple", "xldate_as_datetime"):
        def call(module):
            try:
                return getattr(module, name)(serial, datemode)
            except Exception as error:  # the exception's class name is the answer
                return type(error).__name__
        if name == "xldate_as_datetime" and (datemode == 2 or serial < 0 or serial >= 2958466):
            continue  # xlrd answers arbitrary values there
        assert call(qxlrd.xldate) == call(xlrd.xldate), (name, serial, datemode)


def test_helpers_and_constants():
    for r, c in [(0, 0), (9, 25), (65535, 255), (3, 26), (0, 701)]:
        assert qxlrd.cellname(r, c) == xlrd.cellname(r, c)
        assert qxlrd.cellnameabs(r, c) == xlrd.cellnameabs(r, c)
        assert qxlrd.cellnameabs(r, c, r1c1=1) == xlrd.cellnameabs(r, c, r1c1=1)
        assert qxlrd.colname(c) == xlrd.colname(c)
    for name in ("XL_CELL_EMPTY", "XL_CELL_TEXT", "XL_CELL_NUMBER", "XL_CELL_DATE", "XL_CELL_BOOLEAN",
                 "XL_CELL_ERROR", "XL_CELL_BLANK"):
        assert getattr(qxlrd, name) == getattr(xlrd, name)
    assert qxlrd.error_text_from_code == xlrd.error_text_from_code
    assert repr(qxlrd.empty_cell) == repr(xlrd.empty_cell) and qxlrd.empty_cell.value == ""
    assert issubclass(qxlrd.XLDateAmbiguous, qxlrd.XLDateError) and issubclass(qxlrd.XLDateError, ZeroDivisionError)


def test_submodules_answer_for_the_names_scripts_import():
    names = {
        "book": ["Book", "open_workbook_xls"],
        "sheet": ["Sheet", "Cell", "empty_cell", "ctype_text"],
        "biffh": ["XLRDError", "XL_CELL_TEXT", "XL_CELL_NUMBER", "XL_CELL_DATE", "XL_CELL_EMPTY", "XL_CELL_BLANK",
                  "XL_CELL_BOOLEAN", "XL_CELL_ERROR", "error_text_from_code", "biff_text_from_num"],
        "xldate": ["xldate_as_tuple", "xldate_as_datetime", "xldate_from_date_tuple", "xldate_from_time_tuple",
                   "xldate_from_datetime_tuple", "XLDateError", "XLDateAmbiguous", "XLDateNegative",
                   "XLDateTooLarge", "XLDateBadDatemode", "XLDateBadTuple"],
        "formatting": ["Font", "Format", "XF", "XFAlignment", "XFBorder", "XFBackground", "XFProtection",
                       "nearest_colour_index"],
    }
    for module, members in names.items():
        theirs = __import__("xlrd." + module, fromlist=["x"])
        ours = __import__("qvorn.xlrd." + module, fromlist=["x"])
        for name in members:
            assert hasattr(theirs, name), (module, name)
            assert hasattr(ours, name), (module, name)
    def answer(module, date, mode):
        try:
            return module.xldate.xldate_from_date_tuple(date, mode)
        except Exception as error:
            return type(error).__name__

    for date in [(2024, 2, 29), (1900, 3, 1), (1904, 1, 2), (1900, 1, 1), (1900, 2, 28), (1899, 12, 31),
                 (1904, 1, 1), (0, 0, 0), (2024, 2, 30), (2024, 13, 1)]:
        for mode in (0, 1, 2):
            assert answer(qxlrd, date, mode) == answer(xlrd, date, mode), (date, mode)
    assert qxlrd.xldate.xldate_from_time_tuple((12, 30, 15)) == xlrd.xldate.xldate_from_time_tuple((12, 30, 15))


def test_books_and_sheets_in_every_form():
    theirs, ours = both(formatting_info=True)
    assert ours.nsheets == theirs.nsheets and ours.sheet_names() == theirs.sheet_names()
    assert [s.name for s in ours] == [s.name for s in theirs.sheets()]  # (xlrd 2.0 iterates a Book too)
    assert ours[0].name == theirs.sheet_by_index(0).name and ours["Sheet1"].name == "Sheet1"
    assert ours.sheet_loaded(0) and ours.sheet_loaded("Sheet1")
    a, b = theirs.sheet_by_index(0), ours.sheet_by_index(0)
    # A book opened without on_demand has released its resources: an unloaded sheet is
    # gone for good, in both.
    for book in (theirs, ours):
        book.unload_sheet(0)
        book.release_resources()
        assert not book.sheet_loaded(0)
    with pytest.raises(xlrd.XLRDError, match="after releasing resources"):
        theirs.sheet_by_index(0)
    with pytest.raises(qxlrd.XLRDError, match="after releasing resources"):
        ours.sheet_by_index(0)
    with pytest.raises(qxlrd.XLRDError, match="No sheet named"):
        ours.sheet_by_name("Nope")
    with pytest.raises(IndexError):
        ours.sheet_by_index(99)
    # (Debian's xlrd 1.2 has no sequence forms on a sheet; they are 2.0's.)
    assert repr(b.cell(1, 1)) == repr(a.cell(1, 1)) and repr(b[1, 2]) == repr(a.cell(1, 2))
    assert [repr(c) for c in b[1]] == [repr(c) for c in a.row(1)]
    assert [[repr(c) for c in row] for row in b] == [[repr(c) for c in row] for row in a.get_rows()]
    assert [[repr(c) for c in row] for row in b.get_rows()] == [[repr(c) for c in row] for row in a.get_rows()]
    assert b.row_len(0) == a.row_len(0) and b.row_values(1, 1, 3) == a.row_values(1, 1, 3)
    assert b.row_types(1, 2) == a.row_types(1, 2)
    assert [repr(c) for c in b.row_slice(1, 1)] == [repr(c) for c in a.row_slice(1, 1)]
    assert [repr(c) for c in b.col(2)] == [repr(c) for c in a.col(2)]
    assert b.col_values(2, 1) == a.col_values(2, 1) and b.col_types(3) == a.col_types(3)
    assert b.cell_value(1, 2) == a.cell_value(1, 2) and b.cell_type(1, 2) == a.cell_type(1, 2)
    assert b.cell_xf_index(1, 2) == a.cell_xf_index(1, 2)
    for call in (lambda s: s.cell(s.nrows, 0), lambda s: s.cell(0, s.ncols), lambda s: s.row_values(s.nrows)):
        with pytest.raises(IndexError):
            call(b)
        with pytest.raises(IndexError):
            call(a)


ROW_VALUES_CALLS = [
    ((1,), {}), ((-1,), {}), ((1, 1), {}), ((1, 1, 3), {}), ((1, -2), {}), ((1, 0, -1), {}), ((1, 5, 2), {}),
    ((1, None), {}), ((1, 0, None), {}), ((1, 2, 99), {}), ((1,), {"start_colx": 2}), ((1,), {"end_colx": 2}),
    ((), {"rowx": 1, "start_colx": 1, "end_colx": 3}), ((1, 1), {"end_colx": 3}), ((1, 10**30), {}),
    ((99,), {}), (("1",), {}), ((1, "a"), {}), ((), {}), ((1, 2, 3, 4), {}), ((1,), {"colx": 1}),
    ((1, 1), {"start_colx": 1}),
]


@pytest.mark.parametrize("args, names", ROW_VALUES_CALLS)
def test_row_values_takes_the_arguments_xlrd_takes(args, names):
    """row_values' columns and its failures, positional and by name, as xlrd's; also
    once the grid of values has been made."""
    def call(sheet):
        try:
            return sheet.row_values(*args, **names)
        except Exception as error:  # the exception's class is the answer
            return type(error).__name__
    a, b = both()
    theirs = call(a.sheet_by_index(0))
    sheet = b.sheet_by_index(0)
    assert call(sheet) == theirs
    sheet.cell_value(0, 0)
    assert call(sheet) == theirs


def test_failures_raise_what_xlrd_raises(tmp_path):
    with pytest.raises(FileNotFoundError):
        qxlrd.open_workbook(str(tmp_path / "missing.xls"))
    text = tmp_path / "text.xls"
    text.write_bytes(b"id,name\n1,tea\n")
    with pytest.raises(qxlrd.XLRDError):
        qxlrd.open_workbook(str(text))
    zipped = tmp_path / "book.xlsx"
    import zipfile
    with zipfile.ZipFile(zipped, "w") as z:
        z.writestr("xl/workbook.xml", "<workbook/>")
    assert qxlrd.inspect_format(str(zipped)) == "xlsx" and qxlrd.inspect_format(SAMPLE) == "xls"
    with pytest.raises(qxlrd.XLRDError, match="xlsx"):
        qxlrd.open_workbook(str(zipped))


def test_file_contents_reads_as_a_file_does():
    with open(SAMPLE, "rb") as f:
        data = f.read()
    a = qxlrd.open_workbook(file_contents=data)
    b = qxlrd.open_workbook(SAMPLE)
    assert [s.row_values(r) for s in a.sheets() for r in range(s.nrows)] == \
        [s.row_values(r) for s in b.sheets() for r in range(s.nrows)]


@pytest.mark.parametrize("formatting", [False, True])
@pytest.mark.parametrize("path", corpus_files(), ids=os.path.basename)
def test_rows_made_one_at_a_time_match_the_whole_grid(path, formatting):
    # row_values makes each row when asked; cell accessors make the whole grid once.
    # Both must give the same values, negative and out-of-range row numbers included.
    try:
        book = qxlrd.open_workbook(path, formatting_info=formatting)
    except Exception:
        pytest.skip("not readable as xlrd reads")
    for sheet in book.sheets():
        rows = list(range(sheet.nrows)) + [-1, -sheet.nrows] if sheet.nrows else []
        one_at_a_time = [(sheet.row_values(r), sheet.row_values(r, 1), sheet.row_values(r, 0, 2), sheet.row_len(r))
                         for r in rows]
        for bad in (sheet.nrows, -sheet.nrows - 1):
            with pytest.raises(IndexError):
                sheet.row_values(bad)
        with pytest.raises(TypeError):
            sheet.row_values("0")
        if sheet.nrows and sheet.ncols:
            sheet.cell_value(0, 0)
        whole = [(sheet.row_values(r), sheet.row_values(r, 1), sheet.row_values(r, 0, 2), sheet.row_len(r))
                 for r in rows]
        assert one_at_a_time == whole
        assert [row[0] for row in one_at_a_time] == [[c.value for c in sheet.row_slice(r)] for r in rows]
        assert [[type(v) for v in row[0]] for row in one_at_a_time] == [[type(v) for v in row[0]] for row in whole]
        for rowx in rows:
            assert sheet.row_values(rowx) is not sheet.row_values(rowx)  # each call a list of its own
