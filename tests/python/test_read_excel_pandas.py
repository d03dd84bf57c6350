"""qvorn.read_excel against pandas' own read_excel (pandas reading .xls through Debian's
xlrd) on every corpus file, for the defaults and the arguments that choose rows,
columns, NA values and types: the same DataFrames, or the same exception."""

import os

import pytest
import xlrd

# pandas 1.5 asks for xlrd 2.0 to read .xls; Debian's xlrd 1.2 reads them the same way.
xlrd.__version__ = "2.0.1"

import qvorn  # noqa: E402
from corpus import corpus_files, open_like_qvorn, outcome  # noqa: E402

pd = pytest.importorskip("pandas")

FILES = corpus_files()

ARGUMENTS = {
    "defaults": {},
    "header=None": {"header": None},
    "skiprows+nrows": {"skiprows": 2, "nrows": 5},
    "skiprows list, header, nrows": {"skiprows": [0, 2], "header": 1, "nrows": 3},
    "usecols letters": {"usecols": "A:C,E"},
    "usecols list": {"usecols": [0, 2]},
    "index_col": {"index_col": 0},
    "index_col list": {"index_col": [0, 1]},
    "na_values": {"na_values": ["x", 0, "Total"]},
    "na_values, keep_default_na=False": {"na_values": {0: ["-"]}, "keep_default_na": False},
    "dtype": {"dtype": str},
    "dtype by column": {"dtype": {0: "float64"}},
}

# Files xlrd cannot read (so neither can pandas), which qvorn reads: what xlrd says.
XLRD_FAILS = {
    "calamine__gh548_incorrect_sst_unique_count.xls": "AssertionError: its SST holds fewer strings than it says",
    "edr__ExcelLibrary_newdoc.xls": "AssertionError: the same",
    "edr__Test_git_issue_477_sst_wrong_count.xls": "AssertionError: the same",
    "edr__Test_git_issue_467_empty_continue_leftoverbytes.xls": "IndexError on an empty CONTINUE record",
    "sheetjs__biff5-phonetic_text.xls": "struct.error in a BIFF5 LABEL with phonetic bytes",
    "poi__57456.xls": "struct.error in a short record",
    "sheetjs__phpexcel_bad_cfb_dir.xls": "CompDocError: a directory sector listed twice",
    "poi__60284.xls": "XLRDError 'Workbook is encrypted': a FILEPASS record with nothing encrypted after it",
}
# Damaged files both refuse, with another exception: what each raises.
BOTH_FAIL = {
    "libxls__xls2csv_ole_read_MSAT_772.xls": "a compound document cut inside its sector table: xlrd's CompDocError, "
                                             "ValueError (not a workbook) here",
}
# The sheets of a BIFF4 workbook keep the names the reader gives them.
OTHER_NAMES = {"freexl__simple2003_4WB.xlw"}


def is_encrypted_answer(ours, theirs):
    """Encrypted files: xlrd's XLRDError in pandas, qvorn.EncryptedError here."""
    return isinstance(ours, qvorn.EncryptedError) and isinstance(theirs, xlrd.XLRDError) and \
        "encrypted" in str(theirs)


def frame_difference(ours, theirs):
    if isinstance(ours, Exception) or isinstance(theirs, Exception):
        if type(ours) is type(theirs) or is_encrypted_answer(ours, theirs):
            return None
        return "%r against pandas' %r" % (ours, theirs)
    try:
        pd.testing.assert_frame_equal(ours, theirs, check_exact=True)
    except AssertionError as error:
        return str(error).strip().replace("\n", " ")[:400]
    return None


def differences(path, book, arguments):
    """How qvorn.read_excel differs from pandas with `arguments` on every sheet."""
    name = os.path.basename(path)
    theirs = outcome(lambda: pd.read_excel(book, sheet_name=None, **arguments))
    ours = outcome(lambda: qvorn.read_excel(path, sheet_name=None, **arguments))
    by_sheet = False
    if not isinstance(ours, dict) or not isinstance(theirs, dict):
        found = frame_difference(ours, theirs)
        if found is None or book is None:
            return [found] if found else []
        # One sheet failed on one side: compare sheet by sheet.
        names, by_sheet = book.sheet_names(), True
        ours = {n: outcome(lambda: qvorn.read_excel(path, sheet_name=n, **arguments)) for n in names}
        theirs = {n: outcome(lambda: pd.read_excel(book, sheet_name=n, **arguments)) for n in names}
    problems = []
    if name in OTHER_NAMES and not by_sheet:
        ours = dict(zip(theirs, ours.values()))
    if list(ours) != list(theirs):
        return problems + ["sheets %s, pandas %s" % (list(ours), list(theirs))]
    for sheet in theirs:
        found = frame_difference(ours[sheet], theirs[sheet])
        if found:
            problems.append("%s: %s" % (sheet, found))
    return problems


@pytest.mark.parametrize("path", FILES, ids=os.path.basename)
def test_read_excel_is_pandas(path):
    qvorn.set_ansi_code_page(65001)
    name = os.path.basename(path)
    try:
        # pandas reads the xlrd book opened with the text decoded as qvorn decodes it.
        book = open_like_qvorn(path)
    except Exception as error:
        assert name in XLRD_FAILS or name in BOTH_FAIL or "encrypted" in str(error), \
            "xlrd cannot read it: %r" % error
        ours = outcome(lambda: qvorn.read_excel(path, sheet_name=None))
        if name in XLRD_FAILS:
            assert isinstance(ours, dict), ours
        elif name in BOTH_FAIL:
            assert type(ours) is ValueError, ours
        else:
            assert isinstance(ours, qvorn.EncryptedError), ours
        return
    assert name not in XLRD_FAILS and name not in BOTH_FAIL, "listed as unreadable by xlrd, which now reads it"
    problems = []
    for label, arguments in ARGUMENTS.items():
        problems += ["%s: %s" % (label, p) for p in differences(path, book, arguments)]
    assert not problems, "\n".join(problems[:12])
