"""Conditional formats of the corpus files (found by a record scan, CONDFMT): our BIFF8 copy
reads back the same formats and rules, openpyxl reads from our .xlsx each format's ranges
and each rule's kind, comparison and formulas, and LibreOffice reads as many conditional
formats from our BIFF8 copy as from the original. Colour scales, data bars and icon sets of
real packages survive our .xlsx as openpyxl reads them."""

import os
import re
import subprocess

import openpyxl
import pytest

from corpus import copies_of_files_with_record, dump, qvorn_command

OPERATORS = [None, "between", "notBetween", "equal", "notEqual", "greaterThan", "lessThan", "greaterThanOrEqual",
             "lessThanOrEqual"]


def formats_of(document):
    return [s["conditional_formats"] for s in document["sheets"]]


@pytest.fixture(scope="module")
def copies(tmp_path_factory, peer_checks):
    return copies_of_files_with_record(0x01B0, tmp_path_factory, peer_checks, at_least=7)


def test_every_group_is_read(copies):
    made, _ = copies
    for path, files in made.items():
        sheets = formats_of(dump(path, 65001, all_objects=True)[1])
        assert sum(len(s) for s in sheets) == files["records"], path


def test_formats_survive_our_biff8(copies):
    made, _ = copies
    total = 0
    for path, files in made.items():
        original = formats_of(dump(path, 65001, all_objects=True)[1])
        assert formats_of(dump(files["xls"], 65001, all_objects=True)[1]) == original, path
        total += sum(len(f["rules"]) for s in original for f in s)
    assert total >= 100


def test_rules_in_our_xlsx(copies):
    made, _ = copies
    for path, files in made.items():
        sheets = formats_of(dump(path, 65001, all_objects=True)[1])
        book = openpyxl.load_workbook(files["xlsx"])
        for index, formats in enumerate(sheets):
            theirs = [(str(cf.sqref), rule) for cf in book.worksheets[index].conditional_formatting for rule in cf.rules]
            ours = [(f["ranges"], r) for f in formats for r in f["rules"] if not r["formula1"].startswith("#UNDECODED")]
            assert len(theirs) == len(ours), (path, index)
            theirs.sort(key=lambda t: t[1].priority)
            for (ranges, mine), (sqref, written) in zip(ours, theirs):
                assert sqref == ranges, (path, index)
                assert written.type == ("cellIs" if mine["type"] == 1 else "expression"), (path, index)
                assert written.operator == (OPERATORS[mine["operator"]] if mine["type"] == 1 else None), (path, index)
                formulas = [f[1:] for f in (mine["formula1"], mine["formula2"]) if f]
                assert written.formula == formulas, (path, index)
                assert written.dxf is not None, (path, index)
                if mine.get("bold", -1) >= 0:
                    assert bool(written.dxf.font.b) == bool(mine["bold"]), (path, index)


@pytest.mark.peer_check
def test_libreoffice_reads_our_formats(copies):
    made, folder = copies

    def count(name):
        book = openpyxl.load_workbook(str(folder / "libreoffice" / (os.path.splitext(name)[0] + ".xlsx")))
        return [sum(len(cf.rules) for cf in s.conditional_formatting) for s in book.worksheets]

    total = 0
    for path, files in made.items():
        theirs = count(os.path.basename(path))
        assert count(os.path.basename(files["xls"])) == theirs, path
        total += sum(theirs)
    assert total >= 100


def by_value_packages():
    """The real packages whose worksheets hold colour scales, data bars or icon sets."""
    import glob
    import zipfile
    found = []
    for path in sorted(glob.glob(os.path.join(os.environ["QVORN_CORPUS_XLSX"], "*.xlsx"))):
        try:
            with zipfile.ZipFile(path) as package:
                parts = [n for n in package.namelist() if n.startswith("xl/worksheets/") and n.endswith(".xml")]
                if any(re.search(rb'type="(colorScale|dataBar|iconSet)"', package.read(n)) for n in parts):
                    found.append(path)
        except zipfile.BadZipFile:
            continue  # encrypted or damaged packages hold none to compare
    return found


def peer_by_value_rules(path):
    """openpyxl's reading of every colour scale, data bar and icon set: the sheet, ranges,
    kind, thresholds (kind, value, gte), colours (rgb, theme, tint) and settings."""
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        book = openpyxl.load_workbook(path)
    rules = []
    for ws in book.worksheets:
        for cf in ws.conditional_formatting:
            for r in sorted(cf.rules, key=lambda r: r.priority):
                if r.type not in ("colorScale", "dataBar", "iconSet"):
                    continue
                part = r.colorScale or r.dataBar or r.iconSet
                values = [(v.type, v.val, v.gte) for v in part.cfvo]
                colors = part.color if r.type == "colorScale" else [part.color] if r.type == "dataBar" else []
                colors = [(c.rgb, c.theme, c.tint) for c in colors if c is not None]
                if r.type == "iconSet":
                    settings = (part.iconSet or "3TrafficLights1", part.showValue, part.reverse)
                elif r.type == "dataBar":
                    settings = (part.minLength, part.maxLength, part.showValue)
                else:
                    settings = None
                rules.append((ws.title, str(cf.sqref), r.type, values, colors, settings))
    return rules


BY_VALUE_PACKAGES = by_value_packages()


@pytest.mark.parametrize("path", BY_VALUE_PACKAGES, ids=[os.path.basename(p) for p in BY_VALUE_PACKAGES])
def test_scales_bars_and_icon_sets_survive_our_xlsx(path, tmp_path):
    """Colour scales, data bars and icon sets of real packages: openpyxl reads from our .xlsx
    copy the same rules as from the original (thresholds, colours as rgb or theme with their
    tint, settings), and our copy reads back as the original does."""
    copy = str(tmp_path / "copy.xlsx")
    result = subprocess.run([qvorn_command(), "convert", path, copy], capture_output=True)
    assert result.returncode == 0, result.stderr
    theirs = peer_by_value_rules(path)
    assert len(theirs) >= 10
    assert peer_by_value_rules(copy) == theirs
    assert formats_of(dump(copy, 65001, all_objects=True)[1]) == formats_of(dump(path, 65001, all_objects=True)[1])


KINDS = ("top10", "aboveAverage", "containsText", "notContainsText", "beginsWith", "endsWith", "timePeriod",
         "duplicateValues", "uniqueValues", "containsBlanks", "notContainsBlanks", "containsErrors", "notContainsErrors")


def peer_kind_rules(path):
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        book = openpyxl.load_workbook(path)
    return sorted((ws.title, str(cf.sqref), r.type, r.rank, r.percent, r.bottom, r.aboveAverage, r.equalAverage,
                   r.stdDev, r.operator, r.text, r.timePeriod, [normal(f) for f in r.formula],
                   r.dxf is not None and r.dxf.font is not None and bool(r.dxf.font.b))
                  for ws in book.worksheets for cf in ws.conditional_formatting for r in cf.rules if r.type in KINDS)


def normal(formula):
    return formula.replace(" ", "").upper()


@pytest.mark.parametrize("path", BY_VALUE_PACKAGES, ids=[os.path.basename(p) for p in BY_VALUE_PACKAGES])
def test_the_other_excel_2007_kinds_survive_our_xlsx(path, tmp_path):
    """Top and bottom N, above average, text, dates, duplicates: openpyxl reads from our copy
    the same rules with their settings, formulas and formats as from the original."""
    copy = str(tmp_path / "copy.xlsx")
    result = subprocess.run([qvorn_command(), "convert", path, copy], capture_output=True)
    assert result.returncode == 0, result.stderr
    assert peer_kind_rules(copy) == peer_kind_rules(path)


@pytest.mark.peer_check
def test_libreoffice_reads_our_scales_bars_and_icon_sets(tmp_path, tmp_path_factory):
    """LibreOffice, a second oracle: one soffice run re-saves each real package with colour
    scales, data bars or icon sets and our .xlsx copy of it; from the copy it reads as many
    rules of each kind we carry (cell value, formula, scales, bars, icons) as from the original."""
    import collections
    import warnings
    from corpus import libreoffice_xlsx_of
    copies = []
    for k, path in enumerate(BY_VALUE_PACKAGES):
        copy = tmp_path / ("ours_%d.xlsx" % k)
        result = subprocess.run([qvorn_command(), "convert", path, str(copy)], capture_output=True)
        assert result.returncode == 0, result.stderr
        copies.append(copy)
    out = tmp_path / "libreoffice"
    libreoffice_xlsx_of(BY_VALUE_PACKAGES, copies, out, tmp_path_factory)
    carried = {"cellIs", "expression", "colorScale", "dataBar", "iconSet"} | set(KINDS)

    def kinds(name):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            book = openpyxl.load_workbook(str(out / name))
        return collections.Counter(r.type for ws in book.worksheets for cf in ws.conditional_formatting
                                   for r in cf.rules if r.type in carried)

    for k, path in enumerate(BY_VALUE_PACKAGES):
        theirs = kinds(os.path.basename(path))
        assert kinds("ours_%d.xlsx" % k) == theirs, path
        assert sum(theirs.values()) >= 10
