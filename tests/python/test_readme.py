"""The README's Python snippets run as they stand: the building one writes prices.xls and
prices.xml, the reading one walks the cells of that file named book.xls."""

import os
import re
import shutil
import subprocess
import sys

import xlrd

README = os.path.join(os.environ["QVORN_SOURCE_DIR"], "README.md")
# As a reader runs them: with the default code page.
USER_ENV = {k: v for k, v in os.environ.items() if k != "QVORN_ACP"}


def python_blocks():
    with open(README, encoding="utf-8") as f:
        return re.findall(r"```python\n(.*?)```", f.read(), re.S)


def test_readme_snippets_build_write_and_read(tmp_path):
    read, build = python_blocks()
    subprocess.run([sys.executable, "-c", "import qvorn\n" + build], cwd=tmp_path, check=True, env=USER_ENV)
    book = xlrd.open_workbook(str(tmp_path / "prices.xls"), formatting_info=True)
    sheet = book.sheet_by_name("Prices")
    assert sheet.cell_value(0, 0) == "Price list" and sheet.merged_cells == [(0, 1, 0, 2)]
    assert book.font_list[book.xf_list[sheet.cell_xf_index(0, 0)].font_index].weight == 700  # bold
    assert '<Worksheet ss:Name="Prices">' in (tmp_path / "prices.xml").read_text(encoding="utf-8")
    shutil.copy(tmp_path / "prices.xls", tmp_path / "book.xls")
    printed = subprocess.run([sys.executable, "-c", read], cwd=tmp_path, check=True, capture_output=True, text=True,
                             env=USER_ENV)
    assert printed.stdout == "Prices 0 0 Price list\n"
