"""Rich text of the corpus's shared strings: every cell xlrd reads formatting runs for keeps
them, with the runs' fonts, in our BIFF8 copy (read by xlrd again) and in our .xlsx (its
shared strings' <r> pieces and their rPr, read from the package)."""

import os
import re
import subprocess
import xml.etree.ElementTree as ET
import zipfile

import pytest
import xlrd

from corpus import corpus_files

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def rich_cells(path, pieces=False):
    """{(sheet name, row, col): [(position, font properties)]} as xlrd reads them (xlrd
    leaves chart sheets out, which our copies keep as worksheets: sheets go by name)."""
    book = xlrd.open_workbook(path, formatting_info=True)
    cells = {}
    for sheet in book.sheets():
        for (row, col), runs in sheet.rich_text_runlist_map.items():
            # As pieces of text: a run at the text's end starts none.
            end = utf16_length(sheet.cell_value(row, col)) if pieces else 65536
            cells[(sheet.name, row, col)] = [(p, font_of(book.font_list[f])) for p, f in runs if p < end]
    return cells


def font_of(font):
    # xlrd's `bold` is a flag byte Excel no longer uses: the weight tells.
    return (font.weight >= 700, bool(font.italic), font.height, font.name, bool(font.underline_type),
            bool(font.struck_out))


def with_rich_text():
    found = []
    for path in corpus_files():
        try:
            if rich_cells(path):
                found.append(path)
        except Exception:
            continue
    return found


@pytest.fixture(scope="module")
def copies(tmp_path_factory):
    folder = tmp_path_factory.mktemp("rich_text")
    made = {}
    for i, path in enumerate(with_rich_text()):
        made[path] = {ext: str(folder / ("copy_%d.%s" % (i, ext))) for ext in ("xls", "xlsx")}
        for target in made[path].values():
            result = subprocess.run([os.environ["QVORN_CLI"], "convert", path, target], capture_output=True)
            assert result.returncode == 0, result.stderr
    assert len(made) >= 10
    return made


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


def package_runs(path):
    """{(sheet, row, col): [(start, font properties)]} of the cells whose shared string has
    <r> pieces with rPr, the first piece's start where it has one."""
    with zipfile.ZipFile(path) as package:
        strings = []
        for si in ET.fromstring(package.read("xl/sharedStrings.xml")).iter(MAIN + "si"):
            runs, at = [], 0
            for r in si.findall(MAIN + "r"):
                text = "".join(t.text or "" for t in r.iter(MAIN + "t"))
                p = r.find(MAIN + "rPr")
                if p is not None:
                    def has(name):
                        e = p.find(MAIN + name)
                        return e is not None and e.get("val", "1") not in ("0", "false", "none")
                    height = round(float(p.find(MAIN + "sz").get("val")) * 20)
                    runs.append((at, (has("b"), has("i"), height, p.find(MAIN + "rFont").get("val"), has("u"),
                                      has("strike"))))
                at += utf16_length(text)
            strings.append(runs)
        # Our packages hold the sheets in workbook order, sheetN.xml the N-th (a chart
        # sheet's part is a chartsheet's).
        titles = [s.get("name") for s in ET.fromstring(package.read("xl/workbook.xml")).iter(MAIN + "sheet")]
        sheets = [("xl/worksheets/sheet%d.xml" % (i + 1), title) for i, title in enumerate(titles)]
        cells = {}
        for name, title in sheets:
            if name not in package.namelist():
                continue
            for c in ET.fromstring(package.read(name)).iter(MAIN + "c"):
                if c.get("t") != "s":
                    continue
                runs = strings[int(c.find(MAIN + "v").text)]
                if runs:
                    col, row = re.match(r"([A-Z]+)(\d+)", c.get("r")).groups()
                    col = sum((ord(ch) - 64) * 26 ** i for i, ch in enumerate(reversed(col))) - 1
                    cells[(title, int(row) - 1, col)] = runs
        return cells


def test_runs_survive_our_biff8(copies):
    for path, made in copies.items():
        theirs = rich_cells(path)
        ours = rich_cells(made["xls"])
        assert {k: v for k, v in ours.items() if k in theirs} == theirs, path


def test_runs_survive_our_xlsx(copies):
    total = 0
    for path, made in copies.items():
        theirs = {k: v for k, v in rich_cells(path, pieces=True).items() if v}
        ours = package_runs(made["xlsx"])
        # Every run starts a piece with its font.
        for key, runs in theirs.items():
            assert ours.get(key) == runs, (path, key)
        assert set(theirs) <= set(ours), path
        total += len(theirs)
    assert total > 1000


def test_the_xlrd_module_gives_xlrds_runs(copies):
    import qvorn.xlrd

    for path in copies:
        theirs = xlrd.open_workbook(path, formatting_info=True)
        ours = qvorn.xlrd.open_workbook(path, formatting_info=True)
        for sheet in theirs.sheets():
            assert ours.sheet_by_name(sheet.name).rich_text_runlist_map == sheet.rich_text_runlist_map, \
                (path, sheet.name)
        assert not qvorn.xlrd.open_workbook(path).sheet_by_index(0).rich_text_runlist_map
