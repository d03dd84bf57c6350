"""read_excel's rules on small workbooks made for them (an empty sheet, blank rows inside
the data, error cells, NA strings, mixed columns, numbers as text) and each argument
pandas' read_excel takes: the frame pandas makes through xlrd, and what the rule says."""

import datetime
import io

import numpy as np
import pytest
import xlrd

# pandas 1.5 asks for xlrd 2.0 to read .xls; Debian's xlrd 1.2 reads them the same way.
xlrd.__version__ = "2.0.1"

import qvorn  # noqa: E402
from corpus import corpus_files, outcome  # noqa: E402

pd = pytest.importorskip("pandas")

NAN = float("nan")


@pytest.fixture(scope="module")
def workbook(tmp_path_factory):
    book = qvorn.Book()
    book.add_sheet("Data").write_rows([
        ["id", "name", "mixed", "when", "flag", "err"],
        [1, "tea", 42, datetime.datetime(2024, 1, 2, 9, 30), True, qvorn.CellError("#DIV/0!")],
        [],
        [2, "#N/A", "x", None, False, qvorn.CellError("#N/A")],
        [3, "NA", 2.5, datetime.datetime(2024, 2, 3), True, 1],
        [],
        [4, "n/a", 7, datetime.datetime(2024, 3, 4), None, 2],
    ])
    book.add_sheet("Empty")
    book.add_sheet("Text").write_rows([
        ["code", "amount", "note", "yes"],
        ["a", "1,000", "kept # dropped", "ja"],
        ["# a whole comment", "2,500.5", "plain", "nein"],
        ["b", "3", None, "ja"],
        ["total", "6,500.5", "end", "nein"],
    ])
    book.add_sheet("Dates").write_rows([
        ["day", "value"],
        ["2024-01-05", 1.5],
        ["2024-02-06", 2.5],
    ])
    path = tmp_path_factory.mktemp("rules") / "rules.xls"
    book.save(str(path))
    return str(path)


def column(name, values):
    return lambda frame: frame[name].tolist() == values


def is_missing(name, rows):
    return lambda frame: all(pd.isna(frame[name].iloc[r]) for r in rows)


# (sheet, read_excel's arguments, what the rule says of the frame: a function, or None)
CASES = {
    "empty sheet": ("Empty", {}, lambda f: f.shape == (0, 0)),
    "empty sheet, no header": ("Empty", {"header": None}, lambda f: f.shape == (0, 0)),
    "blank rows kept as rows of NaN": ("Data", {}, lambda f: len(f) == 6 and f.iloc[1].isna().all()),
    "error cells are NaN": ("Data", {}, is_missing("err", [0, 2])),
    "NA strings are missing": ("Data", {}, is_missing("name", [2, 3, 4])),
    "whole numbers in a mixed column are int": (
        "Data", {}, lambda f: [type(v) for v in f["mixed"].iloc[[0, 5]]] == [int, int]),
    "whole numbers alone are int64": ("Data", {"usecols": "A", "nrows": 1}, lambda f: f["id"].dtype == np.int64),
    "dates are datetime64": ("Data", {}, lambda f: f["when"].dtype == "datetime64[ns]"),
    "no header": ("Data", {"header": None}, lambda f: list(f.columns) == list(range(6)) and len(f) == 7),
    "header after skiprows": ("Data", {"skiprows": 1, "header": 0}, lambda f: list(f.columns)[0] == 1),
    "skiprows and nrows": ("Data", {"skiprows": [1, 2], "nrows": 2}, column("id", [2, 3])),
    "skiprows function": ("Data", {"skiprows": lambda r: r % 2 == 1, "nrows": 2}, None),
    "nrows past a blank row": ("Data", {"nrows": 3}, lambda f: len(f) == 3),
    "usecols letters": ("Data", {"usecols": "A,C:D"}, lambda f: list(f.columns) == ["id", "mixed", "when"]),
    "usecols positions": ("Data", {"usecols": [5, 0]}, lambda f: list(f.columns) == ["id", "err"]),
    "usecols names": ("Data", {"usecols": ["name", "id"]}, lambda f: list(f.columns) == ["id", "name"]),
    "usecols function": ("Data", {"usecols": lambda n: n.startswith("f")}, None),
    "index_col": ("Data", {"index_col": 0}, lambda f: f.index.name == "id"),
    "index_col by name": ("Data", {"index_col": "name"}, None),
    "index_col list": ("Data", {"index_col": [0, 1]}, None),
    "names": ("Data", {"names": list("abcdef"), "header": 0}, None),
    "names without header": ("Data", {"names": list("abcdef"), "header": None}, None),
    "fewer names: an implicit index": ("Data", {"names": ["a", "b"], "usecols": "A:B"}, None),
    "na_values": ("Data", {"na_values": ["tea"]}, is_missing("name", [0])),
    "na_values by column": ("Data", {"na_values": {"mixed": ["x"]}}, is_missing("mixed", [2])),
    "na_values numbers": ("Data", {"na_values": [2.5, 7]}, None),
    "keep_default_na=False": ("Data", {"keep_default_na": False}, column("name", ["tea", "", "#N/A", "NA", "", "n/a"])),
    "keep_default_na=False with na_values": ("Data", {"keep_default_na": False, "na_values": ["NA"]}, None),
    "na_filter=False": ("Data", {"na_filter": False}, None),
    "dtype str": ("Data", {"dtype": str}, None),
    "dtype object": ("Data", {"dtype": object}, None),
    "dtype by column": ("Data", {"dtype": {"id": "float64", "mixed": str}}, lambda f: f["id"].dtype == np.float64),
    "dtype category": ("Data", {"dtype": {"name": "category"}}, None),
    "dtype nullable": ("Data", {"dtype": {"id": "Int64"}}, None),
    "dtype impossible": ("Data", {"dtype": {"name": "float64"}}, None),
    "converters": ("Data", {"converters": {"id": lambda v: v * 10}},
                   lambda f: f["id"].iloc[[0, 2, 5]].tolist() == [10, 20, 40]),
    "true_values and false_values": ("Text", {"true_values": ["ja"], "false_values": ["nein"]},
                                     column("yes", [True, False, True, False])),
    "thousands": ("Text", {"thousands": ","}, column("amount", [1000.0, 2500.5, 3.0, 6500.5])),
    "comment": ("Text", {"comment": "#"}, None),
    "skipfooter": ("Text", {"skipfooter": 1}, lambda f: len(f) == 3),
    "parse_dates": ("Dates", {"parse_dates": ["day"]}, lambda f: f["day"].dtype == "datetime64[ns]"),
    "parse_dates as index": ("Dates", {"parse_dates": True, "index_col": 0}, None),
    "decimal": ("Text", {"decimal": ",", "thousands": "."}, None),
    "convert_float=False": ("Data", {"convert_float": False}, None),
    "mangle duplicate names": ("Data", {"names": ["a", "a", "b", "b", "c", "c"], "header": None}, None),
    "squeeze": ("Data", {"usecols": "B", "squeeze": True}, None),
    "header past the data": ("Data", {"header": 20}, None),
    "nrows negative": ("Data", {"nrows": -1}, None),
    "header list": ("Data", {"header": [0, 1]}, None),
    "missing sheet name": ("Nothing", {}, None),
    "sheet position out of range": (9, {}, None),
    "sheet position from the end": (-1, {}, None),
    "sheets by list": (["Text", 0, "Text"], {}, None),
}


def assert_same(ours, theirs):
    if isinstance(theirs, Exception):
        assert type(ours) is type(theirs), "%r, pandas raises %r" % (ours, theirs)
        return
    assert not isinstance(ours, Exception), "raises %r, pandas answers a frame" % ours
    if isinstance(theirs, dict):
        assert list(ours) == list(theirs)
        for key in theirs:
            pd.testing.assert_frame_equal(ours[key], theirs[key], check_exact=True)
    elif isinstance(theirs, pd.Series):
        pd.testing.assert_series_equal(ours, theirs, check_exact=True)
    else:
        pd.testing.assert_frame_equal(ours, theirs, check_exact=True)


@pytest.mark.filterwarnings("ignore::FutureWarning")
@pytest.mark.parametrize("case", CASES)
def test_rule(workbook, case):
    sheet, arguments, rule = CASES[case]
    theirs = outcome(lambda: pd.read_excel(workbook, sheet_name=sheet, engine="xlrd", **arguments))
    ours = outcome(lambda: qvorn.read_excel(workbook, sheet_name=sheet, **arguments))
    assert_same(ours, theirs)
    if rule is not None:
        assert rule(ours), ours


def test_every_sheet_of_a_workbook_with_an_empty_one(workbook):
    frames = qvorn.read_excel(workbook, sheet_name=None)
    assert list(frames) == ["Data", "Empty", "Text", "Dates"]
    assert frames["Empty"].shape == (0, 0)


def test_file_objects_and_bytes(workbook):
    expected = qvorn.read_excel(workbook, sheet_name="Data")
    with open(workbook, "rb") as file:
        pd.testing.assert_frame_equal(qvorn.read_excel(file, sheet_name="Data"), expected)
    with open(workbook, "rb") as file:
        pd.testing.assert_frame_equal(qvorn.read_excel(io.BytesIO(file.read()), sheet_name="Data"), expected)


def test_password_opens_an_encrypted_workbook(workbook, tmp_path):
    book = qvorn.read(workbook)
    locked = str(tmp_path / "locked.xls")
    book.save(locked, password="s3cret")
    with pytest.raises(qvorn.EncryptedError):
        qvorn.read_excel(locked)
    frames = qvorn.read_excel(locked, sheet_name=None, password="s3cret")
    expected = qvorn.read_excel(workbook, sheet_name=None)
    assert list(frames) == list(expected)
    for name in expected:
        pd.testing.assert_frame_equal(frames[name], expected[name])


def test_old_worksheet_files_have_xlrds_sheet_name():
    old = [f for f in corpus_files() if "/biff2/" in f][:1]
    assert old, "the corpus holds a BIFF2 file"
    frames = qvorn.read_excel(old[0], sheet_name=None)
    assert list(frames) == ["Sheet 1"]
    pd.testing.assert_frame_equal(qvorn.read_excel(old[0], sheet_name="Sheet 1"), frames["Sheet 1"])


def test_sheet_to_pandas_takes_read_excels_arguments(workbook):
    sheet = qvorn.read(workbook)["Data"]
    pd.testing.assert_frame_equal(sheet.to_pandas(na_values=["tea"], usecols="A:B"),
                                  qvorn.read_excel(workbook, sheet_name="Data", na_values=["tea"], usecols="A:B"))
