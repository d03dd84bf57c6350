"""The values a workbook caches of the other files its formulas refer into, in the files
qvorn writes, on the corpus files that hold such a cache:

- openpyxl reads our .xlsx copy of each, and the sheetDataSet of each external link holds
  the cells and values `qvorn dump --all` shows for the original's external book (an
  empty cached cell is no cell of the package);
- LibreOffice, made to recalculate (a hard recalculation through its UNO bridge) our
  BIFF8 copy of the template whose cells read another workbook, shows in every such cell
  what it shows for the original recalculated: it computes them from the cache, the
  other file being absent (a copy without the cache differs in some 2,900 of them).
"""

import json
import os
import re
import shutil

import pytest
from openpyxl import load_workbook

from corpus import corpus_files, convert_to_xlsx, run_qvorn
from uno_peer import recalculated

FILES = [
    "calamine__optional_records.xls",
    "deb-python3-drslib__CMIP5_archive_size_template.xls",
    "edr__StringContinuationAfterCharacterData.xls",
    "poi__50939.xls",
    "poi__53446.xls",
    "poi__ContinueRecordProblem.xls",
    "poi__StringContinueRecords.xls",
    "poi__ex45978-extraLinkTableSheets.xls",
]
# The file whose formulas read the other workbook's cells, and that workbook.
RECALCULATED = {"deb-python3-drslib__CMIP5_archive_size_template.xls": "CMIP5_archive_size_Sep172010.xls"}
ERRORS = {0: "#NULL!", 7: "#DIV/0!", 15: "#VALUE!", 23: "#REF!", 29: "#NAME?", 36: "#NUM!", 42: "#N/A"}
REFERENCE = re.compile(r"^([A-Z]+)([0-9]+)$")


def column_number(letters):
    number = 0
    for letter in letters:
        number = number * 26 + ord(letter) - ord("A") + 1
    return number - 1


@pytest.fixture(scope="module")
def originals():
    """{name: (path, dump document)}."""
    paths = {os.path.basename(p): p for p in corpus_files() if os.path.basename(p) in FILES}
    assert sorted(paths) == sorted(FILES)
    result = {}
    for name, path in paths.items():
        out = run_qvorn(["dump", "--all", path], 65001)
        assert out.returncode == 0, out.stderr
        result[name] = (path, json.loads(out.stdout.decode("utf-8")))
    return result


def dumped_cache(book):
    """{(sheet index, row, col): (kind, value)} of the book's cached cells but the empty ones."""
    return {(sheet["sheet"], row, col): (kind, value) for sheet in book["cache"]
            for row, col, kind, value in sheet["cells"] if kind != "blank"}


def package_cache(external):
    """The same of an openpyxl external link's sheetDataSet, with the values as dumped."""
    cells = {}
    data = external.externalBook.sheetDataSet
    for sheet in (data.sheetData if data is not None else []):
        for row in sheet.row:
            for cell in row.cell:
                letters, digits = REFERENCE.match(cell.r).groups()
                assert int(digits) == row.r, cell.r
                kind = {None: "float", "n": "float", "str": "string", "b": "boolean", "e": "error"}[cell.t]
                # An empty text's <v/> reads as None.
                value = {"float": float, "string": lambda v: v or "", "boolean": lambda v: v == "1",
                         "error": lambda v: {t: c for c, t in ERRORS.items()}[v]}[kind](cell.v)
                cells[(sheet.sheetId, row.r - 1, column_number(letters))] = (kind, value)
    return cells


def test_openpyxl_reads_the_cache_of_each_link(originals, tmp_path):
    packages = convert_to_xlsx([path for path, _ in originals.values()], tmp_path)
    for name, (path, document) in sorted(originals.items()):
        books = [b for b in document["external_books"] if b["cache"]]
        assert books, name
        links = load_workbook(packages[path][0])._external_links
        # Each external book is one link, in order (every one of these files names its file).
        assert len(links) == len(document["external_books"]), name
        cached = 0
        for book, link in zip(document["external_books"], links):
            want, got = dumped_cache(book), package_cache(link)
            assert got == want, "%s: %s" % (name, sorted(set(got.items()) ^ set(want.items()))[:10])
            cached += len(got)
        assert cached > 0, name


def test_same_cache_after_a_biff8_copy(originals, tmp_path):
    for name, (path, document) in sorted(originals.items()):
        copy = str(tmp_path / name)
        assert run_qvorn(["convert", path, copy], 65001).returncode == 0
        out = run_qvorn(["dump", "--all", copy], 65001)
        assert json.loads(out.stdout.decode("utf-8"))["external_books"] == document["external_books"], name


def shown(kind, value):
    """A dumped cached result as LibreOffice's recalculated cell gives it."""
    if kind.startswith("error"):
        return ("error", ERRORS[value])
    if kind.startswith("boolean"):
        return 1.0 if value else 0.0
    if kind.startswith("number") or kind == "float":
        return float(value)
    return value if value is not None else ""


@pytest.mark.peer_check
def test_libreoffice_recalculates_from_the_cache(originals, tmp_path):
    copies, originals_copied = {}, {}
    os.mkdir(tmp_path / "original")
    for name in RECALCULATED:
        path, _ = originals[name]
        copies[name] = str(tmp_path / name)
        assert run_qvorn(["convert", path, copies[name]], 65001).returncode == 0
        # LibreOffice is given the original out of the corpus, which it must not touch.
        originals_copied[name] = str(shutil.copy(path, tmp_path / "original" / name))
    values = recalculated(sorted(copies.values()) + sorted(originals_copied.values()))
    for name, other in RECALCULATED.items():
        path, document = originals[name]
        ours, theirs = values[copies[name]], values[originals_copied[name]]
        problems, checked, from_cache = [], 0, 0
        for index, sheet in enumerate(document["sheets"]):
            for row, col, kind, value, _, *formula in sheet["cells"]:
                if not formula or ("[" + other + "]").lower() not in formula[0].lower():
                    continue
                checked += 1
                got, original = ours.get((index, row, col)), theirs.get((index, row, col))
                # Some formulas LibreOffice cannot compute at all (Err:520 for the
                # original too); most results are 0, as they would be from no cache.
                from_cache += got == shown(kind, value) and shown(kind, value) not in (0.0, "")
                if got != original:
                    problems.append("%d:%d,%d %s: ours %r, the original %r, cached %r" % (
                        index, row, col, formula[0], got, original, shown(kind, value)))
        assert checked > 10000, name
        assert not problems, "%s: %d of %d\n%s" % (name, len(problems), checked, "\n".join(problems[:20]))
        assert from_cache > 0, name
