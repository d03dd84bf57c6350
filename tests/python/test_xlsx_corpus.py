"""Every corpus file that qvorn reads, converted to .xlsx by one batch `qvorn convert`
per code page: openpyxl must read back the same sheets and, cell by cell, the same
values, kinds and text as `qvorn dump` of the original; the package must pass the
checks strict readers make; LibreOffice must show the same first sheet as it shows for
the original (one soffice run for all files)."""

import datetime
import os
import posixpath
import re
import xml.etree.ElementTree as ET
import zipfile

import pytest
from openpyxl import load_workbook
from openpyxl.utils.datetime import to_excel

from corpus import assert_as_listed, convert_to_xlsx, corpus_files, dump, dumped_worksheets, file_code_page_for, libreoffice_csv
from test_write_corpus import csv_differences

FILES = corpus_files()
IDS = [os.path.relpath(f, os.path.dirname(os.path.dirname(f))) for f in FILES]
ERROR_TEXTS = {0: "#NULL!", 7: "#DIV/0!", 15: "#VALUE!", 23: "#REF!", 29: "#NAME?", 36: "#NUM!", 42: "#N/A"}
CONTENT_KINDS = {"integer", "float", "string", "boolean", "error",
                 "number-formula", "string-formula", "boolean-formula", "error-formula"}
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"

# Files LibreOffice shows differently from the original, each with the reason. A
# difference not listed fails the test, and so does a listed file that now matches.
CSV_DIFFERENCES = {}


@pytest.fixture(scope="module")
def converted(tmp_path_factory):
    """{original: (package, file code page)} for every file qvorn reads."""
    packages = convert_to_xlsx(FILES, tmp_path_factory.mktemp("xlsx"))
    assert len(packages) > 150
    return packages


def unescape(text):
    """The format's _xHHHH_ escapes decoded (openpyxl leaves them as they are)."""
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def openpyxl_value(cell, epoch):
    value = cell.value
    if value is None:
        return ("s", "")  # a formula's empty text (t="str"): openpyxl reads <v></v> as None
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return ("d", to_excel(value, epoch))
    if cell.data_type == "b":
        return ("b", bool(value))
    if cell.data_type == "e":
        return ("e", value)
    if isinstance(value, str):
        return ("s", unescape(value))
    return ("n", float(value))


def dump_value(kind, value):
    if kind in ("string", "string-formula"):
        return ("s", value)
    if kind in ("boolean", "boolean-formula"):
        return ("b", bool(value))
    if kind in ("error", "error-formula"):
        return ("e", ERROR_TEXTS.get(value, "#N/A"))
    return ("n", float(value))


def same(want, got):
    if want[0] == "n" and got[0] == "d":
        # openpyxl turns numbers with a date format into dates, and back here at some loss;
        # it has no 29 February 1900, so serials up to 60 may come back one lower.
        near = abs(want[1] - got[1]) <= 1e-9 * max(1.0, abs(want[1]))
        return near or (want[1] <= 61 and abs(want[1] - got[1] - 1) <= 1e-9)
    return want == got


@pytest.mark.parametrize("path", FILES, ids=IDS)
def test_openpyxl_reads_what_dump_shows(path, converted):
    if path not in converted:
        status, _, message = dump(path, 65001, file_code_page_for(path))
        assert status != 0, "qvorn reads the file but wrote no package: " + message
        return
    package, code_page = converted[path]
    status, document, message = dump(path, 65001, code_page)
    assert status == 0, message
    # The values as the package caches them: formula cells hold their formula as well.
    book = load_workbook(package, data_only=True)
    # Sheet names are cut to the format's 31 characters, as in BIFF8.
    assert book.sheetnames == [sheet["name"][:31] for sheet in document["sheets"]]
    problems = []
    for sheet, (_, ours) in zip(book.worksheets, dumped_worksheets(document, book)):
        covered = set()
        for merged in sheet.merged_cells.ranges:
            covered |= {(r - 1, c - 1) for r in range(merged.min_row, merged.max_row + 1)
                        for c in range(merged.min_col, merged.max_col + 1)} - {(merged.min_row - 1, merged.min_col - 1)}
        want = {(r, c): dump_value(kind, value) for r, c, kind, value, *_ in ours["cells"]
                if kind in CONTENT_KINDS and (r, c) not in covered}
        got = {(cell.row - 1, cell.column - 1): openpyxl_value(cell, book.epoch)
               for row in sheet.iter_rows() for cell in row if cell.value is not None or cell.data_type == "str"}
        for where in sorted(set(want) | set(got)):
            if not (where in want and where in got and same(want[where], got[where])):
                problems.append("%s%s: openpyxl %r, dump %r" % (ours["name"], where, got.get(where), want.get(where)))
    assert not problems, "\n".join(problems[:20])


def check_package(package):
    """The checks strict readers make, as a list of problems."""
    problems = []
    with zipfile.ZipFile(package) as archive:
        names = archive.namelist()
        if len(names) != len(set(n.lower() for n in names)):
            problems.append("duplicate part names")
        if archive.testzip() is not None:
            problems.append("a part fails its CRC")
        parts = {name: archive.read(name) for name in names}
    trees = {}
    for name, data in parts.items():
        if name.startswith("xl/media/"):
            continue  # images
        try:
            trees[name] = ET.fromstring(data)
        except ET.ParseError as error:
            problems.append("%s is not well-formed: %s" % (name, error))
    types = trees["[Content_Types].xml"]
    defaults = {e.get("Extension") for e in types if e.tag.endswith("Default")}
    overrides = {e.get("PartName") for e in types if e.tag.endswith("Override")}
    for name in names:
        if name != "[Content_Types].xml" and "/" + name not in overrides and name.rsplit(".", 1)[-1] not in defaults:
            problems.append("%s has no content type" % name)
    for name in overrides:
        if name[1:] not in parts:
            problems.append("content type for missing part %s" % name)
    for name in names:
        if not name.endswith(".rels"):
            continue
        folder = posixpath.dirname(posixpath.dirname(name))
        for relation in trees[name]:
            if relation.get("TargetMode") == "External":
                continue
            target = posixpath.normpath(posixpath.join(folder, relation.get("Target")))
            if target not in parts:
                problems.append("%s names a missing part %s" % (name, target))
    sheets = [s.get("name") for s in trees["xl/workbook.xml"].iter(MAIN + "sheet")]
    if len(set(s.lower() for s in sheets)) != len(sheets):
        problems.append("sheet names are not unique")
    if any(len(s) > 31 or re.search(r"[\[\]:*?/\\]", s) for s in sheets):
        problems.append("an invalid sheet name")
    sst = trees["xl/sharedStrings.xml"]
    unique = len(sst.findall(MAIN + "si"))
    references = 0
    xf_count = len(trees["xl/styles.xml"].find(MAIN + "cellXfs"))
    styles = trees["xl/styles.xml"]
    for kind, element in (("fontId", "fonts"), ("fillId", "fills"), ("borderId", "borders")):
        count = len(styles.find(MAIN + element))
        for xf in styles.iter(MAIN + "xf"):
            if int(xf.get(kind)) >= count:
                problems.append("an xf's %s is out of range" % kind)
    for name, tree in trees.items():
        if name.startswith("xl/worksheets/sheet"):
            for cell in tree.iter(MAIN + "c"):
                if int(cell.get("s", "0")) >= xf_count:
                    problems.append("%s: %s has a style out of range" % (name, cell.get("r")))
                if cell.get("t") == "s":
                    references += 1
                    if int(cell.find(MAIN + "v").text) >= unique:
                        problems.append("%s: %s names a missing string" % (name, cell.get("r")))
    if int(sst.get("uniqueCount")) != unique or int(sst.get("count")) != references:
        problems.append("shared string counts %s/%s, the package has %d/%d"
                        % (sst.get("count"), sst.get("uniqueCount"), references, unique))
    return problems


@pytest.mark.parametrize("path", FILES, ids=IDS)
def test_package_passes_strict_checks(path, converted):
    if path not in converted:
        return
    problems = check_package(converted[path][0])
    assert not problems, "\n".join(problems[:20])


@pytest.fixture(scope="module")
def csv_texts(converted, tmp_path_factory):
    """LibreOffice's CSV of each original and of its package, by path."""
    out = tmp_path_factory.mktemp("csv")
    links = tmp_path_factory.mktemp("originals")
    inputs = {}
    for path, (package, _) in converted.items():
        link = links / ("%s-%s%s" % (os.path.basename(os.path.dirname(package)), os.path.basename(package)[:-5],
                                     os.path.splitext(path)[1]))
        os.symlink(path, link)
        inputs[path] = str(link)
        renamed = links / ("%s-%s.xlsx" % (os.path.basename(os.path.dirname(package)), os.path.basename(package)[:-5]))
        os.symlink(package, renamed)
        inputs[package] = str(renamed)
    texts = libreoffice_csv(inputs.values(), out, tmp_path_factory.mktemp("profile"))
    return {key: texts[file] for key, file in inputs.items()}


@pytest.mark.parametrize("path", FILES, ids=IDS)
def test_libreoffice_shows_the_same_text(path, converted, csv_texts):
    if path not in converted:
        return
    package, code_page = converted[path]
    theirs, mine = csv_texts[path], csv_texts[package]
    assert mine is not None or theirs is None, "LibreOffice does not convert our package"
    if theirs is None:
        return
    assert_as_listed(os.path.basename(path), csv_differences(path, 65001, theirs, mine), CSV_DIFFERENCES)
