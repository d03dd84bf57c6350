"""Workbook and sheet protection: built through the object model and written by every
writer, read back by us, by openpyxl, and by LibreOffice from our BIFF8 file (one run);
a corpus file's protected sheet through .xlsx. The password is carried as the file's
16-bit verifier only."""

import os
import subprocess

import openpyxl
import pytest

import qvorn
from corpus import peer_environment

ALLOW_FORMAT_CELLS, ALLOW_SORT = 1 << 2, 1 << 11
ALLOW_SELECT_LOCKED, ALLOW_SELECT_UNLOCKED = 1 << 10, 1 << 14


def build_protected_book():
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    ctrl.InitContent()
    ctrl.Worksheets.Count = 3
    for i, name in enumerate(["Open", "Locked", "Plain lock"]):
        ctrl.Worksheets(i).Name = name
    locked = ctrl.Worksheets(1).Protection
    locked.ProtectContents = True
    locked.ProtectDrawingObjects = True
    locked.ProtectScenarios = True
    locked.PasswordHash = 0xCC3D
    locked.AllowFlags = ALLOW_FORMAT_CELLS | ALLOW_SORT | ALLOW_SELECT_UNLOCKED
    ctrl.Worksheets(2).Protection.ProtectContents = True  # no password, the default actions
    ctrl.Protection.ProtectStructure = True
    ctrl.Protection.ProtectWindows = True
    ctrl.Protection.PasswordHash = 0x83AF
    return ctrl


def protection_of(ctrl):
    sheets = []
    for i in range(ctrl.Worksheets.Count):
        p = ctrl.Worksheets(i).Protection
        sheets.append((bool(p.ProtectContents), bool(p.ProtectDrawingObjects), bool(p.ProtectScenarios),
                       p.PasswordHash, p.AllowFlags))
    book = ctrl.Protection
    return (bool(book.ProtectStructure), bool(book.ProtectWindows), book.PasswordHash), sheets


@pytest.fixture(scope="module")
def files(tmp_path_factory, peer_checks):
    folder = tmp_path_factory.mktemp("protection")
    ctrl = build_protected_book()
    made = {"xls": str(folder / "protected.xls"), "xlsx": str(folder / "protected_ox.xlsx")}
    assert ctrl.Write(made["xls"])
    assert ctrl.WriteXLSX(made["xlsx"])
    made["xml"] = ctrl.WriteXML()
    libreoffice = None
    if peer_checks:
        out = folder / "libreoffice"
        profile = "file://" + str(tmp_path_factory.mktemp("profile"))
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx",
                        "--outdir", str(out), made["xls"]], capture_output=True, timeout=600, check=True,
                       env=peer_environment())
        libreoffice = str(out / "protected.xlsx")
    return {"ctrl": ctrl, "made": made, "libreoffice": libreoffice}


def test_biff8_reads_back_as_built(files):
    again = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    assert again.Read(files["made"]["xls"])
    assert protection_of(again) == protection_of(files["ctrl"])
    book = qvorn.read(files["made"]["xls"])
    assert book.protection == {"structure": True, "windows": True, "password_hash": 0x83AF}
    assert book[1].protection == {"contents": True, "objects": True, "scenarios": True, "password_hash": 0xCC3D,
                                  "allow_flags": ALLOW_FORMAT_CELLS | ALLOW_SORT | ALLOW_SELECT_UNLOCKED}
    assert not book[0].protection["contents"]


def check_openpyxl_reading(path, hashes=True):
    book = openpyxl.load_workbook(path)
    assert book.security.lockStructure and book.security.lockWindows
    if hashes:
        assert book.security.workbookPassword == "83AF"
    open_, locked, plain = book.worksheets
    assert not open_.protection.sheet
    p = locked.protection
    assert p.sheet and p.objects and p.scenarios
    if hashes:
        assert p.password == "CC3D"
    # openpyxl's attributes say what is locked: formatting cells and sorting are allowed,
    # selecting locked cells is not.
    assert (p.formatCells, p.sort, p.selectLockedCells, p.selectUnlockedCells) == (False, False, True, False)
    assert (p.formatRows, p.insertRows, p.deleteColumns, p.autoFilter) == (True, True, True, True)
    q = plain.protection
    assert q.sheet and not q.objects and not q.scenarios and not q.password
    assert (q.formatCells, q.selectLockedCells, q.selectUnlockedCells) == (True, False, False)


def test_our_xlsx_read_by_openpyxl(files):
    check_openpyxl_reading(files["made"]["xlsx"])


@pytest.mark.peer_check
def test_libreoffice_reads_the_protection_of_our_biff8(files):
    # LibreOffice writes the sheets' verifiers back; the workbook's protection it keeps as one
    # document flag, which its .xlsx calls lockWindows.
    book = openpyxl.load_workbook(files["libreoffice"])
    assert book.security.lockStructure or book.security.lockWindows
    open_, locked, plain = book.worksheets
    assert not open_.protection.sheet
    assert locked.protection.sheet and locked.protection.password.upper() == "CC3D"
    assert plain.protection.sheet and not plain.protection.password
    assert not locked.protection.formatCells and not locked.protection.sort


def test_spreadsheetml_carries_the_flags(files):
    xml = files["made"]["xml"]
    assert "<ProtectStructure>True</ProtectStructure>" in xml
    assert "<ProtectWindows>True</ProtectWindows>" in xml
    assert xml.count("<ProtectContents>True</ProtectContents>") == 2
    assert xml.count("<ProtectObjects>True</ProtectObjects>") == 1
    assert "CC3D" not in xml and str(0xCC3D) not in xml


def test_a_protected_corpus_sheet_through_xlsx(tmp_path):
    path = os.path.join(os.environ["QVORN_CORPUS"], "biff8", "sheetjs__BlankSheetTypes.xls")
    book = qvorn.read(path)
    protected = [s.name for s in book.sheets if s.protection["contents"]]
    assert len(protected) == 1
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    assert ctrl.Read(path)
    copy = str(tmp_path / "copy.xlsx")
    assert ctrl.WriteXLSX(copy)
    theirs = openpyxl.load_workbook(copy)
    assert [s.title for s in theirs.worksheets if s.protection.sheet] == protected


def test_verifier_is_sixteen_bits():
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    ctrl.InitContent()
    ctrl.Worksheets.Count = 1
    with pytest.raises(Exception):
        ctrl.Worksheets(0).Protection.PasswordHash = 0x10000
    with pytest.raises(Exception):
        ctrl.Worksheets(0).Protection.AllowFlags = 1 << 15
