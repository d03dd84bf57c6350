"""Formulas in the BIFF8 files we write, checked by LibreOffice: every corpus file with
formulas is read by qvorn and written again, and ONE soffice run converts all our copies
and all the originals to .xlsx. LibreOffice calculates an .xls file's formulas when it
loads it, so the .xlsx holds its results beside the formulas (read with openpyxl).

- Formula text: LibreOffice's formulas of our copy must be the original's formulas as we
  decode them (qvorn dump), after test_formula_oracle's normalisation (white space,
  book names, numbers by value); its readings of the original's formulas (the rows of
  test_formula_oracle's LIBREOFFICE_DIFFERENCES) carry over, what else differs is in
  XLSX_DIFFERENCES. Every cell we wrote as a formula must be a formula for LibreOffice
  too (the other cells of an array count as its first cell's).
- Results: LibreOffice's results for our copy must be the original's cached results
  (read from the original by xlrd) for the formulas whose inputs are in the file
  (formulas with references into other files and volatile functions are left out, and
  so are cells we wrote as values). A result LibreOffice also gives for the original
  itself is its own calculation, not our file's; what else differs is in
  RECALCULATION_DIFFERENCES. Booleans may come back as 1 and 0 (LibreOffice keeps no
  boolean type), dates as serial numbers.

That xlrd opens our copies and reads the formulas' cached values as the original's is
test_write_corpus's check, over every corpus file."""

import datetime
import os
import re
import shutil
import subprocess

import openpyxl
import pytest
import xlrd
from openpyxl.utils.cell import range_boundaries
from openpyxl.utils.datetime import to_excel

from corpus import CODE_PAGES, corpus_files, dump, open_like_qvorn, peer_environment
from test_formula_oracle import LIBREOFFICE_DIFFERENCES, differences
from test_write_corpus import read

# file -> why LibreOffice's formulas of our copy differ from our texts of the original.
# LibreOffice's readings of the originals (LIBREOFFICE_DIFFERENCES) apply to our copies too;
# a file of those may match in our copy, where a formula was written as its value.
XLSX_DIFFERENCES = {
    "poi__60284.xls": "a name the file defines without a formula (P50R): LibreOffice gives #NAME? for it",
    "edr__Test_git_issue_466_biff3.xls": "a name the file defines without a formula (A0): LibreOffice gives #NAME? "
                                         "for it (and reads the original's formulas as Err:508)",
    "sheetjs__biff5-defined_names_simple.xls": "a sheet's own name used beside the workbook's of the same "
                                               "name: LibreOffice's .xlsx drops the sheet (Sheet1!SHEETjs as "
                                               "SHEETjs); it reads the original's as #NAME?",
}

# Files where LibreOffice shows no formula for some cells we wrote as formulas.
LOST_FORMULAS = {
}

# file -> why LibreOffice's results for our copy differ from the original's cached ones.
RECALCULATION_DIFFERENCES = {
    "deb-python3-pyspectral__MSG_SEVIRI_Spectral_Response_Characterisation.XLS":
        "a function of an add-in file that is not here",
    "gnumeric__dbfuns.xls": "GETPIVOTDATA needs the pivot table, which is not written",
    "sheetjs__formula_stress_test.xls": "GETPIVOTDATA needs the pivot table, which is not written",
    "sheetjs__comments_stress_test.xls": "a VBA function: LibreOffice runs the original's macros, which are not written",
    "sheetjs__number_format.xls": "VBA functions: LibreOffice runs the original's macros, which are not written",
}

# Formulas whose result does not follow from the file alone.
NOT_FROM_THE_FILE = re.compile(r"\[|\b(NOW|TODAY|RAND|RANDBETWEEN|INFO|CELL|INDIRECT|OFFSET)\(", re.I)


def our_formulas(path):
    """{sheet: {(row, col): formula text}} as qvorn dump gives them."""
    code, document, _ = dump(path, 65001)
    if code != 0:
        return {}
    sheets = {}
    for sheet in document["sheets"]:
        cells = {(c[0], c[1]): c[5] for c in sheet["cells"] if len(c) > 5}
        if cells:
            sheets[sheet["name"]] = cells
    return sheets


# In any file: a function of the file's own macros (VBA), which LibreOffice does not
# know without them; it writes '(#NAME?,A1)' for Comment(A1).
USER_FUNCTION = re.compile(r": =([A-Za-z_][\w.]*)\((.*)\) \| =\(#NAME\?,\2\)$")


def libreoffice_reading(name, found):
    """Whether a difference is one LibreOffice makes reading the original too."""
    return any((file == name or re.fullmatch(file, name)) and re.search(pattern, found)
               for file, pattern, _ in LIBREOFFICE_DIFFERENCES)


@pytest.fixture(scope="module")
def written(tmp_path_factory):
    """{original: (our copy, our formulas of the original, our formulas of the copy)}."""
    out = tmp_path_factory.mktemp("ours")
    copies = {}
    for path in corpus_files():
        formulas = our_formulas(path)
        if not formulas:
            continue
        ctrl = read(path)
        if ctrl is None:
            continue
        copy = str(out / ("ours%03d.xls" % len(copies)))
        assert ctrl.Write(copy), path
        copies[path] = (copy, formulas, our_formulas(copy))
    assert len(copies) > 70
    return copies


class Converted:
    """One .xlsx of LibreOffice's: per sheet its formulas, results and array ranges."""

    def __init__(self, path):
        formulas = openpyxl.load_workbook(path)
        values = openpyxl.load_workbook(path, data_only=True)
        self.formulas, self.values, self.arrays = {}, {}, {}
        for sheet in formulas.worksheets:
            cells = {}
            for row in sheet.iter_rows():
                for cell in row:
                    if isinstance(cell.value, str) and cell.value.startswith("="):
                        cells[(cell.row - 1, cell.column - 1)] = cell.value
            self.formulas[sheet.title] = cells
            self.arrays[sheet.title] = [range_boundaries(a["ref"]) for a in sheet.formula_attributes.values()
                                        if a.get("t") == "array" and "ref" in a]
            self.values[sheet.title] = {}
        for sheet in values.worksheets:
            for place in self.formulas[sheet.title]:
                self.values[sheet.title][place] = sheet.cell(place[0] + 1, place[1] + 1).value

    def in_array(self, sheet, place):
        row, col = place[0] + 1, place[1] + 1
        return any(c0 <= col <= c1 and r0 <= row <= r1 for c0, r0, c1, r1 in self.arrays.get(sheet, []))


@pytest.fixture(scope="module")
def converted(written, tmp_path_factory):
    """{original: (LibreOffice's .xlsx of our copy, of the original)}, None where it made none."""
    work = tmp_path_factory.mktemp("originals")
    out = tmp_path_factory.mktemp("xlsx")
    profile = "file://" + str(tmp_path_factory.mktemp("profile"))
    originals = {}
    for number, path in enumerate(sorted(written)):
        originals[path] = str(work / ("original%03d.xls" % number))
        shutil.copyfile(path, originals[path])
    inputs = [copy for copy, _, _ in written.values()] + list(originals.values())
    assert len(inputs) < 240  # one run converts at most 247 files
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx",
                    "--outdir", str(out)] + inputs, capture_output=True, timeout=1200, check=True,
                   env=peer_environment())

    def load(path):
        xlsx = out / (os.path.splitext(os.path.basename(path))[0] + ".xlsx")
        return Converted(xlsx) if xlsx.exists() else None
    return {path: (load(copy), load(originals[path])) for path, (copy, _, _) in written.items()}


def check_explained(found, explained):
    """found: {file name: differences}; every file with differences must be explained in
    `explained`, and a file explained there must still differ."""
    unexplained = {name: lines[:5] for name, lines in found.items() if lines and name not in explained}
    fixed = [name for name in explained if name in found and not found[name]]
    assert not unexplained, unexplained
    assert not fixed, "these match now: remove them from the table: %s" % fixed


def test_libreoffice_reads_the_original_formulas_from_our_copy(written, converted):
    found = {}
    compared = user_functions = 0
    for path, (copy, original, ours) in sorted(written.items()):
        peer, _ = converted[path]
        assert peer is not None, "LibreOffice did not convert our copy of " + os.path.basename(path)
        # The original's texts at the cells we wrote as formulas.
        kept = {sheet: {place: original[sheet][place] for place in cells if place in original.get(sheet, {})}
                for sheet, cells in ours.items()}
        compared += sum(1 for sheet, cells in kept.items() for place in cells if place in peer.formulas.get(sheet, {}))
        name = os.path.basename(path)
        found[name] = []
        for d in differences(kept, peer.formulas):
            if USER_FUNCTION.search(d):
                user_functions += 1
            elif not libreoffice_reading(name, d):
                found[name].append(d)
    assert compared > 10000
    assert user_functions > 0  # the pattern still explains something
    check_explained(found, XLSX_DIFFERENCES)


def test_libreoffice_sees_every_formula_we_wrote(written, converted):
    missing = {}
    for path, (copy, _, ours) in sorted(written.items()):
        peer, _ = converted[path]
        missing[os.path.basename(path)] = [
            (sheet, place, text) for sheet, cells in ours.items() for place, text in sorted(cells.items())
            if place not in peer.formulas.get(sheet, {}) and not peer.in_array(sheet, place)]
    check_explained(missing, LOST_FORMULAS)


def cached_result(sheet, place):
    """The original's cached result at `place`: a number, text, bool or error text."""
    row, col = place
    if row >= sheet.nrows or col >= sheet.ncols:
        return ""
    cell = sheet.cell(row, col)
    if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return ""
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return bool(cell.value)
    if cell.ctype == xlrd.XL_CELL_ERROR:
        return xlrd.error_text_from_code.get(cell.value)
    return cell.value


def same_result(expected, value):
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        value = to_excel(value)
    if value is None:
        value = ""
    if isinstance(expected, bool):
        return value in (expected, int(expected)) and not isinstance(value, str)
    if isinstance(expected, float):
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            return False
        return abs(value - expected) <= 1e-9 * max(1.0, abs(expected))
    return value == expected


def test_libreoffice_calculates_the_cached_results(written, converted):
    found = {}
    compared = 0
    for path, (copy, original, ours) in sorted(written.items()):
        name = os.path.basename(path)
        try:
            if name in CODE_PAGES:
                book = xlrd.open_workbook(path, encoding_override="cp%d" % CODE_PAGES[name])
            else:
                book = open_like_qvorn(path)
        except Exception:
            continue  # xlrd cannot read the original: no cached results to compare with
        peer, baseline = converted[path]
        lines = []
        for sheet_name, cells in ours.items():
            # BIFF2 to BIFF4 sheets are named after their file: those match by position.
            position = list(peer.formulas).index(sheet_name) if sheet_name in peer.formulas else book.nsheets
            if sheet_name in book.sheet_names():
                sheet = book.sheet_by_name(sheet_name)
            elif position < book.nsheets:
                sheet = book.sheet_by_index(position)
            else:
                continue
            for place, text in sorted(cells.items()):
                if NOT_FROM_THE_FILE.search(text) or place not in peer.values.get(sheet_name, {}):
                    continue
                expected = cached_result(sheet, place)
                value = peer.values[sheet_name][place]
                compared += 1
                if same_result(expected, value):
                    continue
                theirs_ = baseline.values.get(sheet_name, {}).get(place, "missing") if baseline else "missing"
                if theirs_ == value:
                    continue  # LibreOffice calculates the original so too
                lines.append("%s%s %s: %r, the original holds %r" % (sheet_name, place, text, value, expected))
        found[name] = lines
    assert compared > 10000
    check_explained(found, RECALCULATION_DIFFERENCES)
