"""Data validation of the corpus files (found by a record scan, DVAL): our BIFF8 copy reads
back the same rules, openpyxl reads each rule's kind, comparison, formulas and ranges from
our .xlsx, and LibreOffice reads as many rules from our BIFF8 copy as from the original."""

import os

import openpyxl
import pytest

from corpus import copies_of_files_with_record, dump

TYPES = ["none", "whole", "decimal", "list", "date", "time", "textLength", "custom"]
OPERATORS = ["between", "notBetween", "equal", "notEqual", "greaterThan", "lessThan", "greaterThanOrEqual",
             "lessThanOrEqual"]


def rules_of(document):
    return [s["data_validations"] for s in document["sheets"]]


@pytest.fixture(scope="module")
def copies(tmp_path_factory, peer_checks):
    return copies_of_files_with_record(0x01B2, tmp_path_factory, peer_checks, at_least=7)


def test_rules_survive_our_biff8(copies):
    made, _ = copies
    total = 0
    for path, files in made.items():
        original = rules_of(dump(path, 65001, all_objects=True)[1])
        assert rules_of(dump(files["xls"], 65001, all_objects=True)[1]) == original, path
        total += sum(len(s["rules"]) for s in original)
    assert total >= 30


def test_rules_in_our_xlsx(copies):
    made, _ = copies
    for path, files in made.items():
        sheets = rules_of(dump(path, 65001, all_objects=True)[1])
        book = openpyxl.load_workbook(files["xlsx"])
        for index, group in enumerate(sheets):
            theirs = book.worksheets[index].data_validations.dataValidation
            ours = [r for r in group["rules"] if not r["formula1"].startswith("#UNDECODED")]
            assert len(theirs) == len(ours), (path, index)
            for mine, written in zip(ours, theirs):
                assert (written.type or "none") == TYPES[mine["type"]], (path, index)
                assert (written.operator or "between") == OPERATORS[mine["operator"]], (path, index)
                assert str(written.sqref) == mine["ranges"], (path, index)
                formula = mine["formula1"][1:]
                if mine["flags"] & 0x80:  # a list given in place
                    formula = formula.replace("\x00", ",")
                assert written.formula1 == (formula or None), (path, index)


@pytest.mark.peer_check
def test_libreoffice_reads_our_rules(copies):
    made, folder = copies
    for path, files in made.items():
        def count(name):
            book = openpyxl.load_workbook(str(folder / "libreoffice" / (os.path.splitext(name)[0] + ".xlsx")))
            return [len(s.data_validations.dataValidation) for s in book.worksheets]
        assert count(os.path.basename(files["xls"])) == count(os.path.basename(path)), path
