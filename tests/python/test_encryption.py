"""Encrypted workbooks against the peers: msoffcrypto-tool decrypts the RC4 files of the
corpus and the files we encrypt, LibreOffice (through UNO) the XOR ones, and xlrd reads
the results; the command's messages and exit statuses; the control's Password through
the generic proxy."""

import json
import os
import subprocess

import pytest
import xlrd

import qvorn
from corpus import corpus_files, dump, run_qvorn
from test_read_corpus import compare_sheet, xlrd_cells
from uno_peer import decrypt_all

FILES = {os.path.basename(p): p for p in corpus_files()}

# RC4 and RC4 CryptoAPI files with their passwords: msoffcrypto-tool opens these.
RC4_FILES = [
    ("edr__Test_git_issue_242_std_rc4_pwd_password.xls", "password", "RC4 CryptoAPI, 128-bit key"),
    ("poi__password.xls", "password", "RC4, 40-bit key"),
    ("sheetjs__password_2002_128_strong.xls", "password", "RC4 CryptoAPI, 128-bit key"),
]
# XOR obfuscation, which msoffcrypto-tool does not decrypt.
XOR_FILES = [
    ("edr__Test_git_issue_242_xor_pwd_password.xls", "password"),
    ("poi__xor-encryption-abc.xls", "abc"),
    ("sheetjs__biff5-password_2002_40_xor.xls", "password"),
    ("poi__60284.xls", None),  # the built-in password
]


def password_file(tmp_path, password):
    path = tmp_path / "password.txt"
    path.write_text(password + "\n", encoding="utf-8")
    return str(path)


def decrypt_with_peer(source, password, target):
    return subprocess.run(["msoffcrypto-tool", "-p", password, source, target], capture_output=True)


def cells_problems(document, book):
    problems = []
    assert [s["name"] for s in document["sheets"]] == book.sheet_names()
    for ours, sheet in zip(document["sheets"], book.sheets()):
        problems += compare_sheet(sheet.name, ours, xlrd_cells(sheet))
    return problems


def dump_with(path, password_path, code_page=65001):
    result = run_qvorn(["dump", "--password-file", password_path, path], code_page)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout.decode("utf-8"))


@pytest.mark.parametrize("name, password, scheme", RC4_FILES)
def test_rc4_files_read_as_the_peer_decrypts_them(tmp_path, name, password, scheme):
    clear = str(tmp_path / "clear.xls")
    assert decrypt_with_peer(FILES[name], password, clear).returncode == 0
    document = dump_with(FILES[name], password_file(tmp_path, password))
    assert cells_problems(document, xlrd.open_workbook(clear)) == []
    info = run_qvorn(["info", "--password-file", password_file(tmp_path, password), FILES[name]], 65001)
    assert ("  encryption    %s\n" % scheme).encode() in info.stdout


@pytest.fixture(scope="module")
def xor_oracle(tmp_path_factory):
    """The XOR files as LibreOffice decrypts them, saved plain: name -> path."""
    folder = tmp_path_factory.mktemp("xor")
    jobs = [(FILES[name], password, str(folder / name)) for name, password in XOR_FILES]
    formulas = decrypt_all(jobs)
    return {name: (str(folder / name), formulas[str(folder / name)]) for name, _ in XOR_FILES}


@pytest.mark.parametrize("name, password", XOR_FILES)
def test_xor_files_read_as_libreoffice_decrypts_them(tmp_path, xor_oracle, name, password):
    args = ["--password-file", password_file(tmp_path, password)] if password else []
    code_page = 65001 if "biff8" in FILES[name] else 1252
    result = run_qvorn(["dump"] + args + [FILES[name]], code_page)
    assert result.returncode == 0, result.stderr
    document = json.loads(result.stdout.decode("utf-8"))
    path, formulas = xor_oracle[name]
    book = xlrd.open_workbook(path)
    # LibreOffice keeps a Visual Basic module as a sheet; it is no worksheet here.
    names = [n for n in book.sheet_names() if not n.startswith("Module")]
    assert [s["name"] for s in document["sheets"]] == names
    problems = []
    for ours, sheet_name in zip(document["sheets"], names):
        # Formula cells are recalculated by LibreOffice; the file's results are compared
        # with xlrd elsewhere (the RC4 files, the corpus in clear).
        skipped = formulas[sheet_name]
        ours = dict(ours, cells=[c for c in ours["cells"] if (c[0], c[1]) not in skipped])
        theirs = {p: v for p, v in xlrd_cells(book.sheet_by_name(sheet_name)).items() if p not in skipped}
        problems += compare_sheet(sheet_name, ours, theirs)
    assert problems == []
    info = run_qvorn(["info"] + args + [FILES[name]], code_page)
    expected = "XOR obfuscation" + (", the built-in default password" if password is None else "")
    assert ("  encryption    %s\n" % expected).encode() in info.stdout


def test_rc4_file_the_peer_cannot_finish(tmp_path):
    # The peer accepts the password but fails at the stream's last bytes, too few for a
    # record header; the one cell is known from the file's origin.
    name = FILES["parseexcel__encrypted.xls"]
    peer = decrypt_with_peer(name, "password", str(tmp_path / "clear.xls"))
    assert peer.returncode != 0 and b"unpack requires a buffer of 4 bytes" in peer.stderr
    document = dump_with(name, password_file(tmp_path, "password"))
    assert document["sheets"] == [{"name": "Sheet1", "cells": [[0, 0, "string", "Hello", 15]]}]


def test_needs_a_password_and_wrong_password(tmp_path):
    locked = FILES["poi__35897-type4.xls"]  # neither the built-in password nor "password"
    none = run_qvorn(["dump", locked])
    assert (none.returncode, none.stdout) == (3, b"")
    assert none.stderr == b"qvorn: %s: needs a password\n" % locked.encode()
    wrong = run_qvorn(["dump", "--password-file", password_file(tmp_path, "password"), locked])
    assert (wrong.returncode, wrong.stdout) == (3, b"")
    assert wrong.stderr == b"qvorn: %s: wrong password\n" % locked.encode()
    missing = run_qvorn(["dump", "--password-file", str(tmp_path / "absent"), locked])
    assert missing.returncode == 2 and b"the password file cannot be read" in missing.stderr


def test_our_encrypted_output_opens_in_the_peer_with_its_password_only(tmp_path):
    source = FILES["poi__password.xls"]
    plain = str(tmp_path / "plain.xls")
    sealed = str(tmp_path / "sealed.xls")
    read_password = password_file(tmp_path, "password")
    assert run_qvorn(["convert", "--password-file", read_password, source, plain]).returncode == 0
    key = tmp_path / "key.txt"
    key.write_text("n\u00e9w s\u00e9cret\n", encoding="utf-8")
    result = run_qvorn(["convert", "--password-file", read_password, "--encrypt-password-file", str(key),
                        source, sealed])
    assert result.returncode == 0, result.stderr
    with pytest.raises(xlrd.XLRDError, match="encrypted"):
        xlrd.open_workbook(sealed)
    clear = str(tmp_path / "clear.xls")
    assert decrypt_with_peer(sealed, "n\u00e9w s\u00e9cret", clear).returncode == 0
    expected, got = xlrd.open_workbook(plain), xlrd.open_workbook(clear)
    assert got.sheet_names() == expected.sheet_names()
    for a, b in zip(expected.sheets(), got.sheets()):
        assert xlrd_cells(a) == xlrd_cells(b)
    refused = decrypt_with_peer(sealed, "new secret", str(tmp_path / "no.xls"))
    assert refused.returncode != 0 and b"InvalidKeyError" in refused.stderr
    ours = run_qvorn(["info", "--password-file", password_file(tmp_path, "new secret"), sealed])
    assert ours.returncode == 3 and b"wrong password" in ours.stderr


def test_converting_an_encrypted_workbook_writes_a_plain_one(tmp_path):
    out = str(tmp_path / "out.xls")
    result = run_qvorn(["convert", "--password-file", password_file(tmp_path, "password"),
                        FILES["sheetjs__password_2002_128_strong.xls"], out])
    assert result.returncode == 0, result.stderr
    status, document, message = dump(out, 65001)
    assert status == 0, message
    assert xlrd.open_workbook(out).sheet_names() == [s["name"] for s in document["sheets"]]


def test_control_password_through_the_proxy(tmp_path):
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    path = FILES["edr__Test_git_issue_242_std_rc4_pwd_password.xls"]
    assert ctrl.Read(path) is False and ctrl.Worksheets.Count == 0
    ctrl.Password = "nope"
    assert ctrl.Read(path) is False and ctrl.Worksheets.Count == 0
    ctrl.Password = "password"
    assert ctrl.Read(path) is True and ctrl.Worksheets.Count == 1
    with pytest.raises(Exception, match="write-only"):
        ctrl.Password
    sealed = str(tmp_path / "sealed.xls")
    ctrl.Password = "again"
    assert ctrl.Write(sealed) is True
    clear = str(tmp_path / "clear.xls")
    assert decrypt_with_peer(sealed, "again", clear).returncode == 0
    assert xlrd.open_workbook(clear).sheet_names() == ["Sheet1"]
    other = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    assert other.Read(sealed) is False
    other.Password = "again"
    assert other.Read(sealed) is True


def test_a_terminal_is_asked_without_echo():
    from corpus import run_qvorn_answering_the_prompt
    status, out, shown = run_qvorn_answering_the_prompt(["info", FILES["poi__password.xls"]], "password")
    assert status == 0
    assert b"RC4, 40-bit key" in out
    assert b"password\r\n" not in shown  # typed, not shown
