"""scripts/damage.py, the maker of the stress run's damaged files: what it damages must be
what it says, or a stress run passes on files that test nothing."""

import os
import random
import subprocess
import sys

import pytest

from corpus import corpus_files, qvorn_command

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import damage  # noqa: E402
import package_damage  # noqa: E402


def info(path):
    run = subprocess.run([qvorn_command(), "info", path], capture_output=True)
    return run.returncode, run.stdout.replace(path.encode(), b"FILE")


def test_every_table_line_is_read():
    # The custom mutator includes the table as C++; a line the script's reading missed
    # would be damage only one of them does.
    lines = [line for line in open(damage.TABLE) if line.lstrip().startswith("DAMAGE_")]
    table = damage.load_table()
    assert sum(len(entries) for entries in table.values()) == len(lines)
    assert all(len(entry) == 4 for entry in table["CODEPAGE"])
    assert all(isinstance(tokens, bytes) and tokens for tokens in table["TOKENS"])


def test_a_rebuilt_compound_file_reads_as_its_source(tmp_path):
    # BIFF damage is put back into a compound file of our own making: undamaged, that file
    # must read exactly as the original, so that what a variant refuses is its damage.
    checked = 0
    for path in corpus_files():
        data = open(path, "rb").read()
        try:
            compound = damage.Compound(data)
        except ValueError:
            continue
        index = compound.workbook()
        if index is None:
            continue
        status, summary = info(path)
        if status != 0:
            continue
        copy = str(tmp_path / "copy.xls")
        with open(copy, "wb") as out:
            out.write(damage.rebuilt(compound, index, compound.read(index)))
        assert info(copy) == (status, summary), path
        checked += 1
    assert checked > 100


# Sources each family can damage: a BIFF8 book with a shared string table running on into
# CONTINUE records in the middle of strings, a BIFF8 book of formulas, a BIFF5 book, a plain
# BIFF2 file.
SOURCES = {"biff8/parseexcel__long_string8.xls", "biff8/poi__FormulaEvalTestData.xls", "biff5/calamine__biff5_write.xls",
           "biff2/edr__as3xls_BIFF2.xls"}


@pytest.mark.parametrize("family", sorted(list(damage.BIFF_FAMILIES) + list(damage.COMPOUND_FAMILIES)))
def test_each_family_damages_some_corpus_file(family):
    table = damage.load_table()
    made = 0
    for path in corpus_files():
        name = os.path.relpath(path, os.environ["QVORN_CORPUS"])
        if name not in SOURCES:
            continue
        data = open(path, "rb").read()
        # Seeded by the corpus name, not the path: the same variants wherever the corpus is.
        result = damage.variant(random.Random(family + name), data, table, family)
        if result:
            assert result[0] != data and result[1], (family, path)
            made += 1
    assert made, family


# ---- .xlsx packages

# Packages each family can damage: sheets of shared strings, shared formulas, inline rich
# text; entries with data descriptors (sizes of 0 in the local headers).
PACKAGE_SOURCES = ["xlrd__sample.xlsx", "calamine__shared_formula_simple.xlsx", "roo__richtext_example.xlsx",
                   "exceljs__shared_string_with_escape.xlsx"]


def xlsx_corpus():
    root = os.environ.get("QVORN_CORPUS_XLSX", "")
    if not os.path.isdir(root):
        pytest.fail("QVORN_CORPUS_XLSX does not name the folder of real .xlsx packages")
    return root


def dump(path):
    run = subprocess.run([qvorn_command(), "dump", path], capture_output=True)
    return run.returncode, run.stdout.replace(path.encode(), b"FILE")


def test_every_package_table_line_is_read():
    # As for the BIFF table: a line the script's reading missed would be damage only the
    # mutator does (texts holding "//" once were cut).
    lines = [line for line in open(package_damage.TABLE) if line.lstrip().startswith("PACKAGE_")]
    table = package_damage.load_table()
    assert sum(len(entries) for entries in table.values()) == len(lines)
    assert all(text.startswith("<!DOCTYPE") and text.endswith(">") for text in table["DOCTYPE"])
    assert all(isinstance(depth, int) and depth > 256 for depth in table["NEST_DEPTH"])


def test_a_rebuilt_package_reads_as_its_source(tmp_path):
    # The XML and duplicate-name families put their damage into a package built again:
    # undamaged, that package must dump exactly as the original.
    checked = 0
    for name in sorted(os.listdir(xlsx_corpus())):
        path = os.path.join(xlsx_corpus(), name)
        if not name.endswith(".xlsx") or not os.path.isfile(path):
            continue
        data = open(path, "rb").read()
        if data[:4] != b"PK\x03\x04":
            continue
        try:
            parts = package_damage.Layout(data).parts()
        except ValueError:
            continue
        status, text = dump(path)
        if status != 0:
            continue
        copy = str(tmp_path / "copy.xlsx")
        with open(copy, "wb") as out:
            out.write(package_damage.build_zip(parts))
        assert dump(copy) == (status, text), name
        checked += 1
    assert checked > 100


@pytest.mark.parametrize("family", sorted(package_damage.PACKAGE_FAMILIES))
def test_each_package_family_damages_a_corpus_package(family):
    table = package_damage.load_table()
    made = 0
    for name in PACKAGE_SOURCES:
        data = open(os.path.join(xlsx_corpus(), name), "rb").read()
        result = package_damage.package_variant(random.Random(family + name), data, table, family)
        if not result:
            continue
        damaged, what = result
        assert damaged != data and what, (family, name)
        if family.startswith("xml_") and "=" in what:
            # The attribute families say the value they set: it is in the damaged part.
            value = what.split('="', 1)[1].rstrip('">')
            part = what.split(":", 1)[0]
            assert value.encode() in package_damage.Layout(damaged).content(
                next(e for e in package_damage.Layout(damaged).entries if e["name"] == part)), (family, what)
        made += 1
    assert made, family
