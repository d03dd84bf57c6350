"""The examples under examples/ run, so that they cannot rot."""

import os
import subprocess
import sys

import xlrd

EXAMPLES = os.path.join(os.environ["QVORN_SOURCE_DIR"], "examples")


def run(script, *args):
    """The script's output, run as a user runs it: with the default code page."""
    env = {k: v for k, v in os.environ.items() if k != "QVORN_ACP"}
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, "python", script), *args],
                          capture_output=True, text=True, check=True, env=env).stdout


def test_build_then_read(tmp_path):
    path = str(tmp_path / "built.xls")
    assert "wrote" in run("build_workbook.py", path)
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_name("Sales")
    assert sheet.row_values(1) == ["Region", "Units", "Revenue"]
    assert sheet.merged_cells == [(0, 1, 0, 3)]
    printed = run("read_cells.py", path)
    assert "东部 | 1530.0 | 20440.0" in printed


def test_bundled_sample_reads():
    printed = run("read_cells.py", os.path.join(EXAMPLES, "sample.xls"))
    assert "sheet 'Sales'" in printed
