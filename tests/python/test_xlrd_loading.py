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
