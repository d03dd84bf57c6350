"""qvorn.xlrd's loading options against Debian's xlrd: encoding_override reads a file's
8-bit text in the code page given, whatever its CODEPAGE record says (the same sheet
names and texts as xlrd decodes them so), and on_demand sheets are made when asked for,
unloaded and no longer loadable after release_resources, as xlrd's are."""

import os

import pytest
import xlrd

import qvorn
import qvorn.xlrd as qxlrd

ROOT = os.environ.get("QVORN_CORPUS", "")


def corpus(name):
    path = os.path.join(ROOT, name)
    if not os.path.exists(path):
        pytest.fail("the corpus has no " + name)
    return path


def contents(book):
    return book.sheet_names(), [[s.row_values(r) for r in range(s.nrows)] for s in book.sheets()]


# Files with 8-bit text under a CODEPAGE record (932, 1253, 1251) or none, each read in
# pages that are not its own, and in its own.
@pytest.mark.parametrize("name, encoding", [
    ("biff5/deb-libdbd-excel-perl__testj.xls", "cp1251"),
    ("biff5/deb-libdbd-excel-perl__testj.xls", "cp1256"),
    ("biff5/deb-libdbd-excel-perl__testj.xls", "cp932"),
    ("biff5/deb-libdbd-excel-perl__newxl.xls", "cp1251"),
    ("biff5/sheetjs__biff5-number_format_greek.xls", "cp1251"),
    ("biff5/sheetjs__biff5-numfmt_1_russian.xls", "cp1253"),
    ("biff4/poi__testEXCEL_4.xls", "mac_roman"),
])
def test_encoding_override_reads_text_in_that_page(name, encoding):
    qvorn.set_ansi_code_page(65001)
    path = corpus(name)
    theirs = xlrd.open_workbook(path, encoding_override=encoding, logfile=open(os.devnull, "w"))
    ours = qxlrd.open_workbook(path, encoding_override=encoding)
    assert contents(ours) == contents(theirs)
    assert ours.encoding == theirs.encoding == encoding
    plain = qxlrd.open_workbook(path)
    assert contents(plain) != contents(ours) or encoding == "cp932", "the override changed nothing"


def test_encoding_override_refusals():
    path = corpus("biff5/deb-libdbd-excel-perl__testj.xls")
    with pytest.raises(LookupError):
        xlrd.open_workbook(path, encoding_override="no-such-codec", logfile=open(os.devnull, "w"))
    with pytest.raises(LookupError):
        qxlrd.open_workbook(path, encoding_override="no-such-codec")
    with pytest.raises(ValueError, match="koi8_r"):  # a codec, but no page the reader converts
        qxlrd.open_workbook(path, encoding_override="koi8_r")


def loading_story(module, path):
    """What a script that loads, unloads and releases sheets sees, step by step."""
    seen = []

    def step(what, call):
        try:
            answer = call()
        except Exception as error:  # the exception's kind is what is compared
            answer = (type(error).__name__, str(error))
        seen.append((what, answer))

    book = module.open_workbook(path, on_demand=True, logfile=open(os.devnull, "w")) if module is xlrd \
        else module.open_workbook(path, on_demand=True)
    loaded = lambda: [book.sheet_loaded(i) for i in range(book.nsheets)]  # noqa: E731
    step("at open", loaded)
    step("by index", lambda: book.sheet_by_index(1).name)
    step("after one", loaded)
    kept = book.sheet_by_index(2)
    step("unload by name", lambda: book.unload_sheet(book.sheet_names()[2]))
    step("after unload", loaded)
    step("an unloaded sheet still answers", lambda: (kept.nrows, kept.row_values(0)))
    step("made anew", lambda: book.sheet_by_index(2) is kept)
    step("by name", lambda: book.sheet_by_name(book.sheet_names()[0]).name)
    step("unload", lambda: book.unload_sheet(0))
    step("missing index", lambda: book.sheet_loaded(9))
    step("missing name", lambda: book.sheet_loaded("no such sheet"))
    step("unload missing", lambda: book.unload_sheet(9))
    step("release", book.release_resources)
    step("a loaded sheet after release", lambda: book.sheet_by_index(1).name)
    step("an unloaded sheet after release", lambda: book.sheet_by_index(0))
    step("at the end", loaded)
    return seen


def test_on_demand_loading_as_xlrd():
    path = corpus("biff8/deb-python3-xlrd__namesdemo.xls")
    ours, theirs = loading_story(qxlrd, path), loading_story(xlrd, path)
    for (what, got), (_, want) in zip(ours, theirs):
        assert got == want, what


def test_every_sheet_loaded_without_on_demand():
    path = corpus("biff8/deb-python3-xlrd__namesdemo.xls")
    ours = qxlrd.open_workbook(path)
    assert all(ours.sheet_loaded(i) for i in range(ours.nsheets))
    with_all = qxlrd.open_workbook(path, on_demand=True)
    assert [s.name for s in with_all.sheets()] == ours.sheet_names()
    assert all(with_all.sheet_loaded(i) for i in range(with_all.nsheets))


# on_demand reads the globals at open and a sheet's records when it is first asked for:
# the same sheets as xlrd's, and as without on_demand, for workbooks of several sheets in
# BIFF5 and BIFF8, encrypted (RC4, CryptoAPI, XOR) ones included.
# (xlrd reads none of the encrypted ones.)
@pytest.mark.parametrize("name, password, by_xlrd", [
    ("biff8/deb-python3-xlrd__namesdemo.xls", None, True),
    ("biff8/calamine__any_sheets.xls", None, True),
    ("biff5/calamine__misc_biff5_parsing.xls", None, True),
    ("biff5/sheetjs__sheet_visibility5.xls", None, True),
    ("biff8/poi__password.xls", "password", False),
    ("biff8/edr__Test_git_issue_242_std_rc4_pwd_password.xls", "password", False),
    ("biff8/poi__xor-encryption-abc.xls", "abc", False),
    ("biff5/poi__60284.xls", None, False),
])
def test_on_demand_sheets_hold_what_a_whole_read_gives(name, password, by_xlrd):
    path = corpus(name)
    whole = qxlrd.open_workbook(path, formatting_info=True, password=password)
    book = qxlrd.open_workbook(path, on_demand=True, formatting_info=True, password=password)
    # At open the sheets' records are not read: the native book holds their names only.
    assert all(not sheet.values() for sheet in book._book.sheets)
    # Asked for last sheet first, so that no sheet can lean on one read before it.
    for position in reversed(range(book.nsheets)):
        ours, theirs = book.sheet_by_index(position), whole.sheet_by_index(position)
        assert (ours.name, ours.nrows, ours.ncols, ours.visibility) == \
            (theirs.name, theirs.nrows, theirs.ncols, theirs.visibility)
        for r in range(ours.nrows):
            assert ours.row_values(r) == theirs.row_values(r)
            assert ours.row_types(r) == theirs.row_types(r)
            assert [ours.cell_xf_index(r, c) for c in range(ours.row_len(r))] == \
                [theirs.cell_xf_index(r, c) for c in range(theirs.row_len(r))]
        assert ours.merged_cells == theirs.merged_cells
    if by_xlrd:
        xl = xlrd.open_workbook(path, on_demand=True, logfile=open(os.devnull, "w"))
        for position in range(xl.nsheets):
            theirs = xl.sheet_by_index(position)
            ours = book.sheet_by_name(theirs.name)
            assert [ours.row_values(r) for r in range(ours.nrows)] == \
                [theirs.row_values(r) for r in range(theirs.nrows)]


def test_on_demand_sheets_come_from_the_file_as_it_was_opened(tmp_path):
    # xlrd keeps the file mapped; here it is held open until release_resources, so a file
    # replaced or removed after the open still gives its own sheets.
    source = corpus("biff8/deb-python3-xlrd__namesdemo.xls")
    path = tmp_path / "book.xls"
    path.write_bytes(open(source, "rb").read())
    want = contents(qxlrd.open_workbook(source))
    for change in ("replace", "remove"):
        book = qxlrd.open_workbook(str(path), on_demand=True)
        if change == "replace":
            other = tmp_path / "other.xls"
            other.write_bytes(open(corpus("biff8/calamine__any_sheets.xls"), "rb").read())
            os.replace(other, path)
        else:
            path.unlink()
        assert contents(book) == want
        book.unload_sheet(0)
        book.release_resources()
        with pytest.raises(qxlrd.XLRDError):
            book.sheet_by_index(0)
        path.write_bytes(open(source, "rb").read())
    contents_book = qxlrd.open_workbook(file_contents=open(source, "rb").read(), on_demand=True)
    assert contents(contents_book) == want


@pytest.mark.parametrize("name", ["biff4/poi__testEXCEL_4.xls", "biff4/freexl__simple2003_4WB.xlw"])
def test_on_demand_is_turned_off_before_biff5_as_xlrd_does(name):
    import io

    path = corpus(name)
    said, ours = io.StringIO(), None
    ours = qxlrd.open_workbook(path, on_demand=True, logfile=said)
    theirs = xlrd.open_workbook(path, on_demand=True, logfile=open(os.devnull, "w"))
    assert ours.on_demand is theirs.on_demand is False
    assert "on_demand is not supported" in said.getvalue()
    assert all(ours.sheet_loaded(i) for i in range(ours.nsheets))
    assert [[s.row_values(r) for r in range(s.nrows)] for s in ours.sheets()] == \
        [[s.row_values(r) for r in range(s.nrows)] for s in theirs.sheets()]
