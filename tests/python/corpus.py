"""Shared helpers for the tests that read the real-file corpus."""

import glob
import json
import os
import subprocess

import pytest


def corpus_files():
    root = os.environ.get("QVORN_CORPUS")
    if not root or not os.path.isdir(root):
        pytest.fail("QVORN_CORPUS does not name the folder of real .xls files")
    files = sorted(glob.glob(os.path.join(root, "biff*", "*")))
    if not files:
        pytest.fail("the corpus folder %s holds no files" % root)
    return files


def qvorn_command():
    path = os.environ.get("QVORN_CLI")
    if not path or not os.path.exists(path):
        pytest.fail("QVORN_CLI does not name the built qvorn command")
    return path


# Windows code pages of the CODEPAGE record's values that name another code page.
_CODEPAGE_ALIASES = {32768: 10000, 32769: 1252, 367: 1252, 1200: 1252, None: 1252}


def ansi_code_page_for(book):
    """The code page a Windows machine reading this file would use: the file's own for
    BIFF2 to BIFF7 (8-bit text), UTF-8 for BIFF8 (its text is Unicode)."""
    if book.biff_version >= 80:
        return 65001
    return _CODEPAGE_ALIASES.get(book.codepage, book.codepage)


def run_qvorn(args, code_page=None, timeout=120):
    env = dict(os.environ)
    if code_page is not None:
        env["QVORN_ACP"] = str(code_page)
    return subprocess.run([qvorn_command()] + args, capture_output=True, env=env, timeout=timeout)


def dump(path, code_page):
    """qvorn dump of a file: (exit status, parsed JSON or None, stderr text)."""
    result = run_qvorn(["dump", path], code_page)
    document = json.loads(result.stdout.decode("utf-8")) if result.returncode == 0 else None
    return result.returncode, document, result.stderr.decode("utf-8", "replace")


# The code page a file's 8-bit text is in, where its file does not say.
CODE_PAGES = {
    # No CODEPAGE record; its fonts use the Cyrillic character set, as LibreOffice sees.
    "edr__Test_git_issue_411.xls": 1251,
}


def code_page_for(path):
    """The code page to read a corpus file with (see ansi_code_page_for)."""
    import xlrd

    if os.path.basename(path) in CODE_PAGES:
        return CODE_PAGES[os.path.basename(path)]
    try:
        return ansi_code_page_for(xlrd.open_workbook(path, on_demand=True))
    except Exception:
        return 1252
