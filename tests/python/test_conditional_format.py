"""Conditional formats of the corpus files (found by a record scan, CONDFMT): our BIFF8 copy
reads back the same formats and rules, openpyxl reads from our .xlsx each format's ranges
and each rule's kind, comparison and formulas, and LibreOffice reads as many conditional
formats from our BIFF8 copy as from the original."""

import os

import openpyxl
import pytest

from corpus import copies_of_files_with_record, dump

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
