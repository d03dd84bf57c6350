"""Old files' 8-bit text in their own code page: a BIFF7 file that Gnumeric writes (CODEPAGE
1252) from a CSV of ours, read with UTF-8 as the model's code page, every character as
xlrd and LibreOffice read it; and the override for files whose CODEPAGE is wrong, from
the command line, the environment and Python."""

import json
import os
import shutil
import subprocess

import pytest
import xlrd

import qvorn
from corpus import peer_environment, run_qvorn

ROWS = [["Grüße aus Köln", "Straße"], ["Été à Zürich", "naïve café – “quoted” €5"]]
SHEET = "Grüße.csv"  # Gnumeric names the sheet after its file


def need(program):
    path = shutil.which(program)
    assert path, "%s is needed to make the test's file" % program
    return path


@pytest.fixture(scope="module")
def biff7(tmp_path_factory):
    """Gnumeric's BIFF7 file of ROWS, its sheet named SHEET after the CSV."""
    folder = tmp_path_factory.mktemp("gnumeric")
    source, book = folder / SHEET, folder / "western.xls"
    source.write_text("\n".join(",".join(row) for row in ROWS) + "\n", encoding="utf-8")
    subprocess.run([need("ssconvert"), "--export-type=Gnumeric_Excel:excel_biff7", str(source), str(book)],
                   capture_output=True, timeout=120, check=True, env=peer_environment())
    peer = xlrd.open_workbook(str(book))
    assert (peer.biff_version, peer.codepage) == (50, 1252)  # what the test is about
    return book


def dumped(path, *options, env=None):
    result = subprocess.run([os.environ["QVORN_CLI"], "dump", *options, str(path)], capture_output=True,
                            timeout=120, env=dict(os.environ, QVORN_ACP="65001", **(env or {})))
    assert result.returncode == 0, result.stderr
    document = json.loads(result.stdout.decode("utf-8"))
    sheet = document["sheets"][0]
    rows = {}
    for r, c, _, value, *_ in sheet["cells"]:
        rows.setdefault(r, {})[c] = value
    return sheet["name"], [[rows[r][c] for c in sorted(rows[r])] for r in sorted(rows)]


def xlrd_rows(path):
    book = xlrd.open_workbook(str(path))
    sheet = book.sheet_by_index(0)
    return sheet.name, [[cell.value for cell in sheet.row(r)] for r in range(sheet.nrows)]


def test_text_reads_as_the_peers_read_it(biff7, tmp_path):
    assert xlrd_rows(biff7) == (SHEET, ROWS)
    assert dumped(biff7) == (SHEET, ROWS)
    copy = tmp_path / "copy.xls"
    result = run_qvorn(["convert", str(biff7), str(copy)], code_page=65001)
    assert result.returncode == 0, result.stderr
    assert xlrd_rows(copy) == (SHEET, ROWS)
    # One LibreOffice run shows the original and the copy the same, every character.
    profile = "file://" + str(tmp_path / "profile")
    subprocess.run([need("soffice"), "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", str(tmp_path / "csv"), str(biff7),
                    str(copy)], capture_output=True, timeout=300, check=True, env=peer_environment())
    expected = "\n".join(",".join(row) for row in ROWS) + "\n"
    for name in ("western.csv", "copy.csv"):
        assert (tmp_path / "csv" / name).read_text(encoding="utf-8") == expected, name


def as_1251(text):
    return text.encode("cp1252").decode("cp1251")


def test_override_from_the_command_and_the_environment(biff7):
    lied = (as_1251(SHEET), [[as_1251(t) for t in row] for row in ROWS])
    assert dumped(biff7, "--codepage", "1251") == lied
    assert dumped(biff7, env={"QVORN_FILE_CODEPAGE": "1251"}) == lied
    assert dumped(biff7, "--codepage", "1252", env={"QVORN_FILE_CODEPAGE": "1251"}) == (SHEET, ROWS)


@pytest.mark.parametrize("value", ["1200", "12345", "x", ""])
def test_override_refuses_pages_it_cannot_read(biff7, value):
    result = run_qvorn(["dump", "--codepage", value, str(biff7)], code_page=65001)
    assert result.returncode == 2 and b"--codepage" in result.stderr
    assert run_qvorn(["info", str(biff7), "--codepage"]).returncode == 2


def test_override_from_python(biff7):
    def first_cell():
        ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
        assert ctrl.Read(str(biff7))
        return ctrl.Worksheets(0).Name, ctrl.GetSSTString(0)

    qvorn.set_ansi_code_page(65001)
    try:
        assert qvorn.file_code_page() == 0
        assert first_cell() == (SHEET, ROWS[0][0])
        qvorn.set_file_code_page(1251)
        assert qvorn.file_code_page() == 1251
        assert first_cell() == (as_1251(SHEET), as_1251(ROWS[0][0]))
        with pytest.raises(ValueError):
            qvorn.set_file_code_page(1200)
        assert qvorn.file_code_page() == 1251
    finally:
        qvorn.set_file_code_page(0)
        qvorn.set_ansi_code_page(936)
    assert qvorn.file_code_page() == 0


def test_control_setting(biff7):
    qvorn.set_ansi_code_page(65001)
    try:
        ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
        assert ctrl.FileCodePage == 0
        ctrl.FileCodePage = 1251
        assert ctrl.FileCodePage == 1251
        assert ctrl.Read(str(biff7))
        assert ctrl.GetSSTString(0) == as_1251(ROWS[0][0])
        for wrong in (1200, 12345, -1):
            with pytest.raises(qvorn.AutomationError) as error:
                ctrl.FileCodePage = wrong
            assert error.value.hresult == qvorn.E_INVALIDARG
        assert ctrl.FileCodePage == 1251
        ctrl.FileCodePage = 0
        assert ctrl.Read(str(biff7)) and ctrl.GetSSTString(0) == ROWS[0][0]
    finally:
        qvorn.set_ansi_code_page(936)


def biff2_label(text):
    """A BIFF2 stream of BOF, CODEPAGE 949 and one LABEL in A1 holding `text`'s bytes."""
    label = bytes(7) + bytes([len(text)]) + text
    return (b"\x09\x00\x04\x00\x02\x00\x10\x00" + b"\x42\x00\x02\x00\xb5\x03" +
            b"\x04\x00" + len(label).to_bytes(2, "little") + label + b"\x0a\x00\x00\x00")


@pytest.mark.parametrize("text, expected", [(b"\xa2\xe8", "\ufffd"), (b"\xa2\xe8ABC", "\ufffdABC")])
def test_a_pair_the_converter_passes_over_is_one_replacement_everywhere(tmp_path, text, expected):
    """glibc's CP949 refuses the pair A2 E8 only after stepping past it: the pair stands as
    one U+FFFD and nothing after it is lost, in every output."""
    book = tmp_path / "korean.xls"
    book.write_bytes(biff2_label(text))
    if text == b"\xa2\xe8":
        assert len(book.read_bytes()) == 32
    assert dumped(book)[1] == [[expected]]
    assert qvorn.read(str(book))[0].values()[0][0] == expected
    for extension in ("xls", "xml", "xlsx", "csv"):
        copy = tmp_path / ("copy." + extension)
        result = run_qvorn(["convert", str(book), str(copy)])
        assert result.returncode == 0, result.stderr
    assert xlrd_rows(tmp_path / "copy.xls")[1] == [[expected]]
    assert dumped(tmp_path / "copy.xls")[1] == [[expected]]
    import openpyxl
    assert openpyxl.load_workbook(tmp_path / "copy.xlsx").active["A1"].value == expected
    assert (tmp_path / "copy.csv").read_text(encoding="utf-8").strip() == expected
    assert expected in (tmp_path / "copy.xml").read_text(encoding="utf-8")
