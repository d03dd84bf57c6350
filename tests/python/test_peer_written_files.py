"""Files the peers write from inputs of ours, read and converted here with every value
intact, checked against xlrd and LibreOffice:
- SheetJS's BIFF2, BIFF3 and BIFF4 files, whose cells are BIFF2's cell records in every
  version;
- Gnumeric's dual-stream export: a BIFF7 "Book" and a BIFF8 "Workbook" stream, with
  Chinese, Korean and accented text in two sheets;
and numbers that are not finite, from cells built through the model, through dump, CSV
and SpreadsheetML."""

import json
import math
import os
import subprocess
import xml.etree.ElementTree as ElementTree

import olefile
import pytest
import xlrd

import qvorn
from corpus import peer_environment, run_qvorn

CODE_PAGE = 65001
HERE = os.path.dirname(os.path.abspath(__file__))

# SheetJS cells: (row, col, SheetJS type, value). Whole numbers from 0 to 65535 become
# INTEGER records, other numbers NUMBER records.
SHEETJS_CELLS = (
    [(0, c, "n", v) for c, v in enumerate([1.25, 3, -7, -2.5, 123456789, 0.1, 65535, 65536, 1e100, -1.5e-8, 0])]
    + [(1, 0, "b", True), (1, 1, "b", False)]
    + [(2, c, "e", code) for c, code in enumerate([0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A])]
    + [(3, 0, "s", "text"), (3, 1, "s", "A longer text, with punctuation: (1+2)=3!"), (300, 10, "n", 42.5)]
)
SHEETJS_VERSIONS = {"biff2": 1, "biff3": 2, "biff4": 3}  # book type: our FileFormat

# Gnumeric's input: sheet name and texts by (row, col).
GNUMERIC_SHEETS = [
    ("第一页", {(0, 0): "中文文本，汉字与标点。", (1, 0): "混合 Latin 文字 123", (2, 3): "日本語のかな"}),
    ("第二页", {(0, 0): "第二页的内容", (1, 1): "한국어 텍스트", (5, 0): "Grüße aus Köln"}),
]

ERROR_NAMES = {0x00: "#NULL!", 0x07: "#DIV/0!", 0x0F: "#VALUE!", 0x17: "#REF!", 0x1D: "#NAME?", 0x24: "#NUM!",
               0x2A: "#N/A"}


@pytest.fixture(scope="module", autouse=True)
def utf8_model():
    previous = qvorn.ansi_code_page()
    qvorn.set_ansi_code_page(CODE_PAGE)
    yield
    qvorn.set_ansi_code_page(previous)


def run(args, env=None, timeout=120):
    """Runs a peer program, which must succeed."""
    result = subprocess.run(args, capture_output=True, timeout=timeout, env=dict(peer_environment(), **(env or {})))
    assert result.returncode == 0, "%s failed: %s" % (args[0], result.stderr.decode("utf-8", "replace"))
    return result


def sheetjs_modules():
    source = os.environ.get("QVORN_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
    modules = os.path.join(source, "build", "npm", "node_modules")
    if not os.path.isfile(os.path.join(modules, "xlsx", "package.json")):
        pytest.fail("SheetJS is not installed in %s: run scripts/install-deps.sh test" % modules)
    return modules


def add_cell(ctrl, sheet, row, col, kind, value):
    cell = qvorn.CreateObject("Qvorn.Cell")
    if kind == 4:
        value = ctrl.AddSSTString(value)
    cell.Row, cell.Col, cell.Type, cell.Value = row, col, kind, value
    sheet.Cells.Add(cell)


def new_control(sheet_names):
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    ctrl.Worksheets.Count = len(sheet_names)
    for i, name in enumerate(sheet_names):
        ctrl.Worksheets(i).Name = name
    return ctrl


def convert(source, target):
    result = run_qvorn(["convert", source, target], CODE_PAGE)
    assert result.returncode == 0, result.stderr.decode("utf-8", "replace")
    return target


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """Every file of the module by name, the peers' and ours, and LibreOffice's reading of
    each (one LibreOffice run for them all)."""
    folder = tmp_path_factory.mktemp("peer_files")
    made = {}

    contents = folder / "sheetjs.json"
    contents.write_text(json.dumps({"sheets": [{"name": "S", "cells": SHEETJS_CELLS}]}))
    outputs = ["%s:%s" % (folder / ("sheetjs_%s.xls" % kind), kind) for kind in SHEETJS_VERSIONS]
    run(["node", os.path.join(HERE, "peer_fixtures", "sheetjs_write.js"), str(contents)] + outputs,
        env={"NODE_PATH": sheetjs_modules()})
    for kind in SHEETJS_VERSIONS:
        made["sheetjs_" + kind] = str(folder / ("sheetjs_%s.xls" % kind))

    ctrl = new_control([name for name, _ in GNUMERIC_SHEETS])
    for i, (_, texts) in enumerate(GNUMERIC_SHEETS):
        for (row, col), text in texts.items():
            add_cell(ctrl, ctrl.Worksheets(i), row, col, 4, text)
    gnumeric_input = str(folder / "gnumeric_input.xls")
    assert ctrl.Write(gnumeric_input)
    made["gnumeric_dsf"] = str(folder / "gnumeric_dsf.xls")
    run(["ssconvert", "--export-type=Gnumeric_Excel:excel_dsf", gnumeric_input, made["gnumeric_dsf"]])

    ctrl = new_control(["S"])
    sheet = ctrl.Worksheets(0)
    for col, (kind, value) in enumerate([(3, math.inf), (3, -math.inf), (3, math.nan), (7, math.inf), (7, -math.inf),
                                         (3, 1.5)]):
        add_cell(ctrl, sheet, 0, col, kind, value)
    made["nonfinite_xls"] = str(folder / "nonfinite.xls")
    assert ctrl.Write(made["nonfinite_xls"])
    made["nonfinite_xml"] = str(folder / "nonfinite_model.xml")
    with open(made["nonfinite_xml"], "w", encoding="utf-8") as out:
        out.write(ctrl.WriteXML())

    for name in ["sheetjs_" + kind for kind in SHEETJS_VERSIONS] + ["gnumeric_dsf"]:
        made[name + "_converted"] = convert(made[name], str(folder / (name + "_converted.xls")))

    out = folder / "libreoffice"
    profile = "file://" + str(tmp_path_factory.mktemp("profile"))
    run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "fods", "--outdir", str(out)]
        + list(made.values()), timeout=600)
    readings = {}
    for name, path in made.items():
        fods = out / (os.path.splitext(os.path.basename(path))[0] + ".fods")
        assert fods.exists(), "LibreOffice did not read " + path
        readings[name] = libreoffice_sheets(str(fods))
    return made, readings


# --- what each reader sees, as {sheet name: {(row, col): (kind, value)}} with the kinds
# "number", "boolean", "error" (its name) and "text"

OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
CALCEXT = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"


def libreoffice_sheets(path):
    sheets = {}
    for table in ElementTree.parse(path).iter("{%s}table" % TABLE):
        cells = {}
        row = 0
        for table_row in table.iter("{%s}table-row" % TABLE):
            col = 0
            for cell in table_row:
                if cell.tag not in ("{%s}table-cell" % TABLE, "{%s}covered-table-cell" % TABLE):
                    continue
                kind = cell.get("{%s}value-type" % CALCEXT) or cell.get("{%s}value-type" % OFFICE)
                text = "\n".join("".join(p.itertext()) for p in cell.iter("{%s}p" % TEXT))
                formula = cell.get("{%s}formula" % TABLE, "")
                if kind == "float" and formula in ("of:=TRUE()", "of:=FALSE()"):
                    cells[(row, col)] = ("boolean", formula == "of:=TRUE()")
                elif kind == "float":
                    cells[(row, col)] = ("number", float(cell.get("{%s}value" % OFFICE)))
                elif kind == "boolean":
                    cells[(row, col)] = ("boolean", cell.get("{%s}boolean-value" % OFFICE) == "true")
                elif kind == "error":
                    cells[(row, col)] = ("error", text)
                elif kind == "string":
                    cells[(row, col)] = ("text", text)
                col += int(cell.get("{%s}number-columns-repeated" % TABLE, "1"))
            row += int(table_row.get("{%s}number-rows-repeated" % TABLE, "1"))
        sheets[table.get("{%s}name" % TABLE)] = cells
    return sheets


def xlrd_sheets(path):
    book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
    sheets = {}
    for sheet in book.sheets():
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_NUMBER:
                    cells[(r, c)] = ("number", cell.value)
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    cells[(r, c)] = ("boolean", bool(cell.value))
                elif cell.ctype == xlrd.XL_CELL_ERROR:
                    cells[(r, c)] = ("error", ERROR_NAMES.get(cell.value, cell.value))
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    cells[(r, c)] = ("text", cell.value)
        sheets[sheet.name] = cells
    return sheets


OUR_KINDS = {"integer": "number", "float": "number", "number-formula": "number", "boolean": "boolean",
             "boolean-formula": "boolean", "error": "error", "error-formula": "error", "string": "text",
             "string-formula": "text"}


def dumped(path):
    result = run_qvorn(["dump", path], CODE_PAGE)
    assert result.returncode == 0, result.stderr.decode("utf-8", "replace")
    return json.loads(result.stdout.decode("utf-8"))


def our_sheets(path):
    document = dumped(path)
    sheets = {}
    for sheet in document["sheets"]:
        cells = {}
        for r, c, kind, value, *_ in sheet["cells"]:
            if kind not in OUR_KINDS:
                continue
            kind = OUR_KINDS[kind]
            cells[(r, c)] = (kind, ERROR_NAMES.get(value, value) if kind == "error" else value)
        sheets[sheet["name"]] = cells
    return sheets


# --- SheetJS

def sheetjs_expected():
    kinds = {"n": "number", "b": "boolean", "e": "error", "s": "text"}
    return {(r, c): (kinds[t], ERROR_NAMES[v] if t == "e" else v) for r, c, t, v in SHEETJS_CELLS}


def only_sheet(sheets):
    assert len(sheets) == 1, sheets.keys()
    return next(iter(sheets.values()))


@pytest.mark.parametrize("kind", list(SHEETJS_VERSIONS))
def test_sheetjs_files_read_with_every_number_boolean_error_and_text(files, kind):
    made, readings = files
    path = made["sheetjs_" + kind]
    expected = sheetjs_expected()
    assert dumped(path)["file_format"] == SHEETJS_VERSIONS[kind]
    assert only_sheet(our_sheets(path)) == expected
    assert only_sheet(xlrd_sheets(path)) == expected
    assert only_sheet(readings["sheetjs_" + kind]) == expected


@pytest.mark.parametrize("kind", list(SHEETJS_VERSIONS))
def test_sheetjs_files_convert_with_every_value(files, kind):
    made, readings = files
    converted = made["sheetjs_%s_converted" % kind]
    expected = sheetjs_expected()
    assert only_sheet(xlrd_sheets(converted)) == expected
    assert only_sheet(readings["sheetjs_%s_converted" % kind]) == expected


# --- Gnumeric's dual-stream export

def gnumeric_expected():
    return {name: {position: ("text", text) for position, text in texts.items()} for name, texts in GNUMERIC_SHEETS}


def test_the_gnumeric_fixture_holds_both_streams(files):
    made, _ = files
    streams = [entry[0].lower() for entry in olefile.OleFileIO(made["gnumeric_dsf"]).listdir()]
    assert "book" in streams and "workbook" in streams


def test_a_dual_stream_file_is_read_from_its_workbook_stream(files):
    made, readings = files
    path = made["gnumeric_dsf"]
    expected = gnumeric_expected()
    document = dumped(path)
    assert document["file_format"] == 6  # BIFF8
    assert [sheet["name"] for sheet in document["sheets"]] == [name for name, _ in GNUMERIC_SHEETS]
    assert our_sheets(path) == expected
    assert xlrd_sheets(path) == expected
    assert readings["gnumeric_dsf"] == expected


def test_a_dual_stream_file_converts_with_every_character(files):
    made, readings = files
    expected = gnumeric_expected()
    assert xlrd_sheets(made["gnumeric_dsf_converted"]) == expected
    assert readings["gnumeric_dsf_converted"] == expected


# --- numbers that are not finite

def strict_json(text):
    """JSON as the standard defines it: the bare words Infinity and NaN are refused."""
    def refuse(word):
        raise ValueError("not JSON: " + word)
    return json.loads(text, parse_constant=refuse)


NONFINITE = [math.inf, -math.inf, math.nan, math.inf, -math.inf, 1.5]


def same_numbers(got, expected):
    return len(got) == len(expected) and all(
        (math.isnan(a) and math.isnan(b)) if math.isnan(b) else a == b for a, b in zip(got, expected))


def test_dump_writes_infinities_and_nan_as_json_strings_that_keep_the_value(files):
    made, _ = files
    result = run_qvorn(["dump", made["nonfinite_xls"]], CODE_PAGE)
    assert result.returncode == 0
    (sheet,) = strict_json(result.stdout.decode("utf-8"))["sheets"]
    assert [value for _, _, _, value, *_ in sheet["cells"]] == ["Infinity", "-Infinity", "NaN", "Infinity",
                                                                "-Infinity", 1.5]
    assert {kind for _, _, kind, *_ in sheet["cells"]} == {"float"}  # formula cells are written as values
    assert same_numbers([float(value) for _, _, _, value, *_ in sheet["cells"]], NONFINITE)

    listing = run_qvorn(["dump", "--all", made["nonfinite_xls"]], CODE_PAGE)
    assert listing.returncode == 0
    strict_json(listing.stdout.decode("utf-8"))

    csv = run_qvorn(["dump", "--csv", made["nonfinite_xls"]], CODE_PAGE)
    assert csv.returncode == 0
    assert csv.stdout == b"Infinity,-Infinity,NaN,Infinity,-Infinity,1.5\r\n"


@pytest.mark.parametrize("name", ["nonfinite_xls", "nonfinite_xml"])
def test_written_files_keep_infinities_and_nan_for_libreoffice(files, name):
    _, readings = files
    cells = only_sheet(readings[name])
    assert [kind for _, (kind, _) in sorted(cells.items())] == ["number"] * len(NONFINITE)
    assert same_numbers([value for _, (_, value) in sorted(cells.items())], NONFINITE)


def test_written_xls_keeps_infinities_and_nan_for_xlrd(files):
    made, _ = files
    cells = only_sheet(xlrd_sheets(made["nonfinite_xls"]))
    assert same_numbers([value for _, (_, value) in sorted(cells.items())], NONFINITE)
