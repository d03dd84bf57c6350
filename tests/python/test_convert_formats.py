"""qvorn convert chooses the writer from OUT's extension (or --to) and refuses names
that say no format; the batch form writes whole trees as .xlsx."""

import os
import shutil
import zipfile

import pytest

from corpus import run_qvorn

SAMPLE = os.path.join(os.environ.get("QVORN_SOURCE_DIR", "."), "examples", "sample.xls")
TWO_SHEETS = os.path.join(os.environ.get("QVORN_CORPUS", "."), "biff8", "calamine__any_sheets.xls")


def convert(*args):
    return run_qvorn(["convert"] + [str(a) for a in args], 65001)


@pytest.mark.parametrize("name, starts", [
    ("out.xls", b"\xd0\xcf\x11\xe0"),   # a compound file: BIFF8
    ("OUT.XLSX", b"PK\x03\x04"),        # a ZIP package
    ("out.xml", b"<?xml"),
    ("out.csv", None),
])
def test_the_extension_chooses_the_writer(tmp_path, name, starts):
    target = tmp_path / name
    result = convert(SAMPLE, target)
    assert result.returncode == 0, result.stderr
    data = target.read_bytes()
    if starts is not None:
        assert data.startswith(starts)
    if name.lower().endswith(".xlsx"):
        with zipfile.ZipFile(target) as package:
            assert "xl/workbook.xml" in package.namelist() and package.testzip() is None
    if name.endswith(".xml"):
        assert b"urn:schemas-microsoft-com:office:spreadsheet" in data


def test_csv_is_what_dump_writes_for_the_chosen_sheet(tmp_path):
    for sheet in (None, "1", "Chart"):
        target = tmp_path / "sheet.csv"
        extra = ["--sheet", sheet] if sheet else []
        result = convert(*extra, TWO_SHEETS, target)
        assert result.returncode == 0, result.stderr
        dumped = run_qvorn(["dump", "--csv"] + extra + [TWO_SHEETS], 65001)
        assert target.read_bytes() == dumped.stdout
    result = convert("--sheet", "nine", TWO_SHEETS, tmp_path / "none.csv")
    assert result.returncode == 1 and b"no sheet named or numbered nine" in result.stderr


def test_other_extensions_are_refused_unless_named(tmp_path):
    for name in ("out.txt", "out", "out.xlsm"):
        result = convert(SAMPLE, tmp_path / name)
        assert result.returncode == 2
        assert b"names no format" in result.stderr and b"--to xls|xml|xlsx|csv" in result.stderr
        assert not (tmp_path / name).exists()
    result = convert("--to", "xlsx", SAMPLE, tmp_path / "out.txt")
    assert result.returncode == 0 and (tmp_path / "out.txt").read_bytes().startswith(b"PK\x03\x04")
    assert convert("--to", "pdf", SAMPLE, tmp_path / "out.pdf").returncode == 2
    assert convert("--sheet", "0", SAMPLE, tmp_path / "out.xlsx").returncode == 2


def test_one_thread_and_many_give_the_same_package(tmp_path):
    env_epoch = {"SOURCE_DATE_EPOCH": "1700000000"}
    os.environ.update(env_epoch)
    try:
        assert convert("-j", "1", TWO_SHEETS, tmp_path / "one.xlsx").returncode == 0
        assert convert("-j", "8", TWO_SHEETS, tmp_path / "many.xlsx").returncode == 0
    finally:
        del os.environ["SOURCE_DATE_EPOCH"]
    assert (tmp_path / "one.xlsx").read_bytes() == (tmp_path / "many.xlsx").read_bytes()


def test_the_batch_converts_a_tree_to_xlsx(tmp_path):
    tree = tmp_path / "in" / "deeper"
    tree.mkdir(parents=True)
    shutil.copy(SAMPLE, tree / "a.xls")
    shutil.copy(TWO_SHEETS, tmp_path / "in" / "b.xls")
    out = tmp_path / "out"
    result = convert("-j", "2", "--to", "xlsx", "--out", out, tmp_path / "in")
    assert result.returncode == 0, result.stderr
    assert b"converted 2, failed 0" in result.stderr
    for package in (out / "deeper" / "a.xlsx", out / "b.xlsx"):
        with zipfile.ZipFile(package) as archive:
            assert archive.testzip() is None
