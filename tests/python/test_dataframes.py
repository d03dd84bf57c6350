"""read_excel against DataFrames built by hand (header rows, usecols as letters and lists,
skiprows, nrows, dtype, index_col), and a DataFrame written with write_excel read back
equal by qvorn, by xlrd and by LibreOffice."""

import csv
import datetime
import glob
import os
import shutil
import subprocess
import zipfile

import pytest
import xlrd

import qvorn

pd = pytest.importorskip("pandas")
np = pytest.importorskip("numpy")


@pytest.fixture(autouse=True)
def utf8_model():
    qvorn.set_ansi_code_page(65001)
    yield


@pytest.fixture
def report(tmp_path):
    """A title row, a blank row, a header and four data rows, and a second sheet."""
    book = qvorn.Book()
    sheet = book.add_sheet("Report")
    sheet.write_rows([
        ["Quarterly report"],
        [],
        ["id", "name", "price", "paid", "when"],
        [1, "tea", 3.5, True, datetime.datetime(2024, 1, 2, 9, 30)],
        [2, "茶", 4.25, False, datetime.datetime(2024, 2, 3)],
        [3, None, None, True, None],
        [4, "cake", 10, False, datetime.datetime(2024, 3, 4)],
    ])
    other = book.add_sheet("Other")
    other.write_rows([["a", "b"], [1, 2], [3, 4]])
    path = tmp_path / "report.xls"
    book.save(path)
    return str(path)


def expected_report():
    return pd.DataFrame({
        "id": np.array([1, 2, 3, 4], dtype=np.int64),
        "name": np.array(["tea", "茶", np.nan, "cake"], dtype=object),
        "price": [3.5, 4.25, np.nan, 10.0],
        "paid": [True, False, True, False],
        "when": pd.to_datetime(["2024-01-02 09:30", "2024-02-03", None, "2024-03-04"]),
    })


def test_header_after_skipped_rows(report):
    frame = qvorn.read_excel(report, skiprows=2)
    pd.testing.assert_frame_equal(frame, expected_report())
    # The same header found by its row number after skipping the title only.
    pd.testing.assert_frame_equal(qvorn.read_excel(report, skiprows=[0], header=1), expected_report())


@pytest.mark.parametrize("usecols, columns", [
    ("A,C:D", ["id", "price", "paid"]),
    ([0, 2, 3], ["id", "price", "paid"]),
    (["price", "id"], ["id", "price"]),
    (lambda name: name.startswith("p"), ["price", "paid"]),
])
def test_usecols(report, usecols, columns):
    frame = qvorn.read_excel(report, skiprows=2, usecols=usecols)
    pd.testing.assert_frame_equal(frame, expected_report()[columns])


def test_no_header_names_nrows_dtype_and_index(report):
    frame = qvorn.read_excel(report, sheet_name="Other", header=None)
    pd.testing.assert_frame_equal(frame, pd.DataFrame({0: ["a", 1.0, 3.0], 1: ["b", 2.0, 4.0]}, dtype=object)
                                  .astype({0: object, 1: object}), check_dtype=False)
    frame = qvorn.read_excel(report, sheet_name=1, names=["x", "y"], nrows=1, dtype=float)
    pd.testing.assert_frame_equal(frame, pd.DataFrame({"x": [1.0], "y": [2.0]}))
    frame = qvorn.read_excel(report, skiprows=2, index_col="id", usecols="A:C")
    expected = expected_report()[["id", "name", "price"]].set_index("id")
    pd.testing.assert_frame_equal(frame, expected)


def test_several_sheets_answer_a_dict(report):
    frames = qvorn.read_excel(report, sheet_name=None, skiprows=0)
    assert list(frames) == ["Report", "Other"]
    frames = qvorn.read_excel(report, sheet_name=["Other", 0])
    assert list(frames) == ["Other", 0]
    pd.testing.assert_frame_equal(frames["Other"], pd.DataFrame({"a": [1, 3], "b": [2, 4]}))
    pd.testing.assert_frame_equal(qvorn.read(report)["Other"].to_pandas(), frames["Other"])


def round_trip_frame():
    return pd.DataFrame({
        "number": [1.5, -2.25, np.nan, 1e10],
        "text": ["plain", "中文 テキスト 한국어", None, "with \"quotes\""],
        "flag": [True, False, True, False],
        "date": pd.to_datetime(["2020-02-29", None, "1999-12-31 23:59:59", "2024-07-01 12:00"]),
    }, index=pd.Index([10, 20, 30, 40], name="key"))


def test_round_trip_through_qvorn_xlrd_and_libreoffice(tmp_path):
    frame = round_trip_frame()
    path = tmp_path / "frame.xls"
    qvorn.write_excel({"Data": frame, "Second": frame}, path)
    plain = tmp_path / "plain.xls"
    qvorn.write_excel(frame, plain, sheet_name="Plain", index=False)

    back = qvorn.read_excel(path, sheet_name="Data", index_col=0)
    pd.testing.assert_frame_equal(back, frame, check_dtype=False)
    second = qvorn.read_excel(plain, sheet_name="Plain")
    pd.testing.assert_frame_equal(second, frame.reset_index(drop=True), check_dtype=False)

    # xlrd sees the same cells, the dates as date cells.
    sheet = xlrd.open_workbook(str(path)).sheet_by_name("Data")
    assert sheet.row_values(0) == ["key", "number", "text", "flag", "date"]
    assert sheet.row_values(1)[:4] == [10.0, 1.5, "plain", 1]
    assert sheet.row_values(2)[2] == "中文 テキスト 한국어" and sheet.cell_type(3, 1) == xlrd.XL_CELL_EMPTY
    assert xlrd.xldate.xldate_as_datetime(sheet.cell_value(3, 4), 0) == datetime.datetime(1999, 12, 31, 23, 59, 59)

    # LibreOffice, once, shows the same values.
    soffice = shutil.which("soffice")
    assert soffice, "LibreOffice (soffice) is needed"
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    subprocess.run([soffice, "--headless", "-env:UserInstallation=file://%s" % (tmp_path / "profile"),
                    "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
                    "--outdir", str(tmp_path / "lo"), str(path)], check=True, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    with open(glob.glob(str(tmp_path / "lo" / "frame-Data.csv"))[0], newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    assert rows[0] == ["key", "number", "text", "flag", "date"]
    # A boolean cell in the General format shows as 1 in LibreOffice (TRUE under a
    # boolean format).
    assert rows[1][:3] == ["10", "1.5", "plain"] and rows[1][3] in ("1", "TRUE")
    assert rows[2][2] == "中文 テキスト 한국어" and rows[3][1] == "" and rows[3][2] == ""
    assert rows[1][4] == "2020-02-29 00:00:00" and rows[2][4] == ""
    assert rows[4][1] == "10000000000"


def test_missing_pandas_is_said_clearly(monkeypatch):
    import builtins
    real_import = builtins.__import__

    def no_pandas(name, *args, **kwargs):
        if name == "pandas":
            raise ImportError("no pandas here")
        return real_import(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", no_pandas)
    with pytest.raises(ImportError, match="needs pandas"):
        qvorn.read_excel("whatever.xls")


def test_write_excel_to_xlsx_reads_back_in_openpyxl_and_pandas(tmp_path):
    frame = round_trip_frame()
    path = tmp_path / "frame.xlsx"
    qvorn.write_excel({"Data": frame}, path)
    # pandas' own .xlsx reader (openpyxl) sees the frame we wrote, dates as dates.
    back = pd.read_excel(path, sheet_name="Data", index_col=0, engine="openpyxl")
    pd.testing.assert_frame_equal(back, frame, check_dtype=False)
    assert zipfile.is_zipfile(path)  # the suffix chose the format


def test_sheets_of_one_read_share_their_texts(tmp_path):
    """read_excel of several sheets makes each shared string one str for all of them
    (the memory of a workbook whose sheets repeat their texts), with the same frames."""
    book = qvorn.Book()
    for name in ("A", "B"):
        sheet = book.add_sheet(name)
        for row in [["label", "n"]] + [["text %d" % (i % 3), float(i)] for i in range(6)]:
            sheet.append(row)
    path = str(tmp_path / "repeated.xls")
    book.save(path)
    frames = qvorn.read_excel(path, sheet_name=None)
    alone = qvorn.read_excel(path, sheet_name="B")
    pd.testing.assert_frame_equal(frames["B"], alone)
    assert frames["A"]["label"].tolist() == ["text 0", "text 1", "text 2"] * 2
    assert all(a is b for a, b in zip(frames["A"]["label"], frames["B"]["label"]))
