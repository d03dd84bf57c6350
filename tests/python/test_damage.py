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
        if os.path.relpath(path, os.environ["QVORN_CORPUS"]) not in SOURCES:
            continue
        data = open(path, "rb").read()
        result = damage.variant(random.Random(family + path), data, table, family)
        if result:
            assert result[0] != data and result[1], (family, path)
            made += 1
    assert made, family
