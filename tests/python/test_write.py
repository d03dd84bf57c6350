"""Write as a Python script sees it, and the qvorn convert command."""

import os
import subprocess
import sys
import textwrap

import pytest
import xlrd

import qvorn
from corpus import dump, run_qvorn

CORPUS = os.environ.get("QVORN_CORPUS", "")
KINDS_AFTER_WRITING = {"integer": "float", "number-formula": "float", "string-formula": "string",
                       "boolean-formula": "boolean", "error-formula": "error"}


def add_cell(sheet, row, col, kind, value):
    cell = qvorn.CreateObject("Qvorn.Cell")
    cell.Row, cell.Col, cell.Type, cell.Value = row, col, kind, value
    sheet.Cells.Add(cell)


def test_write_adds_sheet1_and_sets_the_format(tmp_path):
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    path = str(tmp_path / "new.xls")
    assert ctrl.Write(path) is True
    assert (ctrl.FileFormat, ctrl.Worksheets.Count, ctrl.Worksheets(0).Name, ctrl.FileName) == (7, 1, "Sheet1", path)
    assert xlrd.open_workbook(path).sheet_names() == ["Sheet1"]
    assert ctrl.Write(str(tmp_path / "missing folder" / "new.xls")) is False


# Cells of every kind in a workbook that never had the default content: its file must
# still open in xlrd with every value (the writer fills in the formats cells refer to).
def test_a_workbook_without_default_content_opens(tmp_path):
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    ctrl.Worksheets.Count = 1
    sheet = ctrl.Worksheets(0)
    sheet.Name = "Plain"
    add_cell(sheet, 0, 0, 3, 0.1 + 0.2)
    add_cell(sheet, 0, 1, 4, ctrl.AddSSTString("text é 中"))
    add_cell(sheet, 0, 2, 5, True)
    add_cell(sheet, 0, 3, 6, qvorn.Variant(qvorn.VT_UI1, 42))
    add_cell(sheet, 1, 0, 2, qvorn.Variant(qvorn.VT_UI2, 65535))
    add_cell(sheet, 1, 1, 7, 1e300)
    add_cell(sheet, 1, 2, 3, 7)  # a host's integer in a float cell
    path = str(tmp_path / "plain.xls")
    assert ctrl.Write(path)
    book = xlrd.open_workbook(path, formatting_info=True)
    plain = book.sheet_by_name("Plain")
    assert [(c.ctype, c.value) for c in plain.row(0)] == [(2, 0.1 + 0.2), (1, "text é 中"), (4, 1), (5, 42)]
    assert [(c.ctype, c.value) for c in plain.row(1)][:3] == [(2, 65535.0), (2, 1e300), (2, 7.0)]


def test_a_refused_write_raises_the_storage_error(tmp_path):
    # The process may not grow a file beyond 64 KiB: the write fails after the file was
    # created, and the file named keeps what it held.
    target = tmp_path / "kept.xls"
    target.write_bytes(b"old")
    script = textwrap.dedent("""
        import resource, signal, sys
        import qvorn
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
        ctrl.InitContent()
        ctrl.Worksheets.Count = 1
        cells = ctrl.Worksheets(0).Cells
        for row in range(20000):
            cell = qvorn.CreateObject("Qvorn.Cell")
            cell.Row, cell.Type, cell.Value = row, 3, row + 0.1
            cells.Add(cell)
        resource.setrlimit(resource.RLIMIT_FSIZE, (64 * 1024, resource.RLIM_INFINITY))
        try:
            ctrl.Write(sys.argv[1])
        except qvorn.AutomationError as error:
            print("%08X" % (error.hresult & 0xFFFFFFFF))
    """)
    result = subprocess.run([sys.executable, "-c", script, str(target)], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("8003"), result.stdout  # a storage error code
    assert target.read_bytes() == b"old"
    assert os.listdir(tmp_path) == ["kept.xls"]


def corpus_file(folder, name):
    path = os.path.join(CORPUS, folder, name)
    if not os.path.exists(path):
        pytest.fail("corpus file %s is missing" % path)
    return path


def cells_of(document):
    return [[(r, c, KINDS_AFTER_WRITING.get(kind, kind), value) for r, c, kind, value, _, *_ in sheet["cells"]]
            for sheet in document["sheets"]]


@pytest.mark.parametrize("folder, name", [("biff2", "freexl__simple2003_21.xls"),
                                          ("biff5", "sheetjs__biff5-merge_cells.xls"),
                                          ("biff8", "xlrd__Formate.xls")])
def test_convert_writes_biff8_with_the_same_cells(tmp_path, folder, name):
    source = corpus_file(folder, name)
    out = str(tmp_path / "converted.xls")
    result = run_qvorn(["convert", source, out], 1252)
    # Formate.xls holds a line chart, which the copy carries: nothing to warn of.
    assert result.returncode == 0 and result.stderr == b"", result.stderr
    _, before, _ = dump(source, 1252)
    status, after, message = dump(out, 1252)
    assert status == 0, message
    assert after["file_format"] == 6
    assert cells_of(after) == cells_of(before)


@pytest.mark.parametrize("args, reason, status", [
    (["biff8/poi__password.xls"], b"needs a password", 3),
    (["biff8/no-such-file.xls"], b"no such file", 1),
])
def test_convert_failures_get_one_line(tmp_path, args, reason, status):
    out = tmp_path / "out.xls"
    result = run_qvorn(["convert", os.path.join(CORPUS, args[0]), str(out)])
    assert result.returncode == status
    assert result.stderr.count(b"\n") == 1 and reason in result.stderr, result.stderr
    assert not out.exists()


def test_convert_to_a_place_that_cannot_hold_a_file(tmp_path):
    """The one-line message says why: a missing folder, or a folder where the file's name is."""
    (tmp_path / "taken.xls").mkdir()  # the extension names the format; the name is a folder's
    for out, why in ((tmp_path / "no folder" / "out.xls", b"no such folder"), (tmp_path / "taken.xls", b"is a folder")):
        result = run_qvorn(["convert", corpus_file("biff8", "xlrd__Formate.xls"), str(out)])
        assert result.returncode == 1
        assert result.stderr.count(b"\n") == 1 and str(out).encode() in result.stderr
        assert b"cannot write: " + why in result.stderr, result.stderr


@pytest.mark.parametrize("args", [["convert"], ["convert", "a.xls"], ["convert", "a", "b", "c"]])
def test_convert_usage(args):
    result = run_qvorn(args)
    assert result.returncode == 2 and b"give IN and OUT" in result.stderr
