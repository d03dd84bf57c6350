"""The qvorn command: help, version, info and dump, and its messages for bad input."""

import json
import os
import subprocess

import pytest
import xlrd

from corpus import corpus_files, qvorn_command, run_qvorn


def test_help_and_version():
    result = run_qvorn(["--help"])
    assert result.returncode == 0
    assert b"dump" in result.stdout and b"info" in result.stdout
    assert b"default 65001" in result.stdout and b"936" in result.stdout
    result = run_qvorn(["--version"])
    assert result.returncode == 0 and result.stdout.startswith(b"qvorn ")


@pytest.mark.parametrize("args", [[], ["frobnicate"], ["dump"], ["info"], ["info", "--frobnicate", "a"]])
def test_wrong_usage(args):
    result = run_qvorn(args)
    assert result.returncode == 2
    assert result.stderr and result.stderr.count(b"\n") >= 1


def corpus_file(name):
    for path in corpus_files():
        if os.path.basename(path) == name:
            return path
    pytest.fail("corpus file %s is missing" % name)


@pytest.mark.parametrize(
    "name, reason, status",
    [
        ("poi__password.xls", b"needs a password", 3),
        ("libxls__xls2csv_ole_read_MSAT_772.xls", b"damaged compound document", 1),
    ],
)
def test_unreadable_files_get_one_line(name, reason, status):
    result = run_qvorn(["dump", corpus_file(name)])
    assert result.returncode == status
    assert result.stdout == b""
    assert result.stderr.count(b"\n") == 1 and reason in result.stderr, result.stderr


def test_missing_and_non_workbook_files(tmp_path):
    missing = run_qvorn(["info", str(tmp_path / "nothing.xls")])
    assert missing.returncode == 1 and b"no such file" in missing.stderr
    text = tmp_path / "notes.xls"
    text.write_text("not a workbook")
    result = run_qvorn(["dump", str(text)])
    assert result.returncode == 1 and b"not a workbook" in result.stderr


def test_info_summarises():
    result = run_qvorn(["info", corpus_file("freexl__simple2003_21.xls")])
    assert result.returncode == 0
    assert b"BIFF2" in result.stdout and b"16 cells" in result.stdout


def test_dump_is_json_with_resolved_values():
    result = run_qvorn(["dump", corpus_file("freexl__simple2003_21.xls")])
    assert result.returncode == 0
    document = json.loads(result.stdout)
    assert document["file_format"] == 1
    (sheet,) = document["sheets"]
    assert sheet["name"] == "freexl__simple2003_21"
    cells = {(r, c): (kind, value, xf) for r, c, kind, value, xf, *_ in sheet["cells"]}
    assert cells[(0, 0)] == ("string", "Column 1", 0)
    assert cells[(3, 0)] == ("float", 3.14, 0)
    assert cells[(3, 3)] == ("integer", 24746, 3)
    rows = [(r, c) for r, c, *_ in sheet["cells"]]
    assert rows == sorted(rows)


def test_dump_of_a_chinese_workbook_is_utf8():
    # A BIFF8 file's text is Unicode, whatever the ANSI code page; names outside it become "?".
    for code_page in (936, 65001):
        result = run_qvorn(["dump", corpus_file("poi__12843-1.xls")], code_page)
        assert result.returncode == 0
        names = [s["name"] for s in json.loads(result.stdout.decode("utf-8"))["sheets"]]
        assert any("圖" in n for n in names), names


SCRIPTS = ["한국어 텍스트", "العربية والعبرية עברית", "😀 emoji 🎉 𝄞", "ไทย", "Ελληνικά Кириллица", "mixed 中文 日本語 ㄅ"]


def test_every_script_reads_converts_and_dumps_under_the_default(tmp_path):
    """A BIFF8 file of Gnumeric's with text in many scripts: under the default code page
    nothing becomes "?"; a Simplified Chinese machine (936) keeps only what GBK holds."""
    source = tmp_path / "scripts.csv"
    source.write_text("\n".join(SCRIPTS) + "\n", encoding="utf-8")
    book = tmp_path / "scripts.xls"
    # The peer runs without the sanitizer runtime that a sanitizer build preloads for us.
    peer = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:excel_biff8", str(source), str(book)], check=True,
                   capture_output=True, timeout=120, env=peer)
    default = {k: v for k, v in os.environ.items() if k != "QVORN_ACP"}

    def texts(args, env):
        result = subprocess.run([qvorn_command()] + args, env=env, capture_output=True, timeout=120)
        assert result.returncode == 0, result.stderr
        return [c[3] for c in json.loads(result.stdout.decode("utf-8"))["sheets"][0]["cells"]]

    assert texts(["dump", str(book)], default) == SCRIPTS
    copy = tmp_path / "copy.xls"
    done = subprocess.run([qvorn_command(), "convert", str(book), str(copy)], env=default, capture_output=True)
    assert done.returncode == 0, done.stderr
    assert xlrd.open_workbook(str(copy)).sheet_by_index(0).col_values(0) == SCRIPTS
    assert texts(["dump", str(copy)], default) == SCRIPTS
    gbk = texts(["dump", str(book)], dict(default, QVORN_ACP="936"))
    assert gbk[0] == "??? ???" and gbk[5] == SCRIPTS[5], gbk


def test_type_library_reads_as_json():
    result = run_qvorn(["typelib", "--json"])
    assert result.returncode == 0
    library = json.loads(result.stdout)
    interfaces = {i["name"]: i for i in library["interfaces"]}
    assert len(interfaces) == 37
    control = {m["name"]: m for m in interfaces["_DQvorn"]["members"]}
    assert control["FileFormat"]["dispid"] == 2
    assert control["Worksheets"]["read_only"] is True
    enums = {e["name"]: e["members"] for e in library["enumerations"]}
    assert enums["XlCellType"]["xlCellTypeString"] == 4


def test_register_and_unregister(tmp_path):
    env_file = str(tmp_path / "registrations.ini")
    os.environ["QVORN_REGISTRATION_FILE"] = env_file
    try:
        assert run_qvorn(["register"]).returncode == 0
        assert "Qvorn.QvornCtrl.1" in open(env_file, encoding="utf-8").read()
        assert run_qvorn(["unregister"]).returncode == 0
        again = run_qvorn(["unregister"])
        assert again.returncode == 1 and b"not registered" in again.stderr
    finally:
        del os.environ["QVORN_REGISTRATION_FILE"]


def test_object_model_reference_is_current():
    # docs/OBJECT_MODEL.md is generated from the member tables; regenerate it with
    # `qvorn typelib --markdown > docs/OBJECT_MODEL.md` when a member changes.
    result = run_qvorn(["typelib", "--markdown"])
    assert result.returncode == 0
    path = os.path.join(os.environ["QVORN_SOURCE_DIR"], "docs", "OBJECT_MODEL.md")
    with open(path, "rb") as committed:
        assert committed.read() == result.stdout, "docs/OBJECT_MODEL.md is out of date"


def test_dump_csv_of_one_sheet():
    path = corpus_file("freexl__simple2003_21.xls")
    result = run_qvorn(["dump", "--csv", path])
    assert result.returncode == 0
    lines = result.stdout.decode("utf-8").split("\r\n")
    assert lines[0] == "Column 1,Column 2,Third Column,,,"
    assert lines[3] == "3.14,-56.3089,0.67,1967-10-01,4,237"  # the date as its format shows it
    assert lines[1] == "Cell1,Cell2,Cell3,,,23:34:04"
    assert lines[-1] == ""  # every line ends with CRLF
    by_index = run_qvorn(["dump", "--csv", "--sheet", "0", path])
    by_name = run_qvorn(["dump", "--csv", "--sheet", "freexl__simple2003_21", path])
    assert by_index.stdout == by_name.stdout == result.stdout
    missing = run_qvorn(["dump", "--csv", "--sheet", "7", path])
    assert missing.returncode == 1 and b"no sheet" in missing.stderr
    assert run_qvorn(["dump", "--all", "--csv", path]).returncode == 2


def test_formula_cells_show_their_formulas():
    path = corpus_file("deb-astap__1476_areas.xls")
    document = json.loads(run_qvorn(["dump", path], 65001).stdout)
    cells = {(c[0], c[1]): c[2:] for c in document["sheets"][0]["cells"]}
    assert cells[(6, 3)] == ["number-formula", 2, 65, "=D6+1"]
    assert cells[(6, 4)][3] == "=E6-stepsizeX/2"  # a BIFF4 defined name
    assert all(len(v) == 4 for v in cells.values() if v[0].endswith("formula"))
    assert all(len(v) == 3 for v in cells.values() if not v[0].endswith("formula"))
    csv = run_qvorn(["dump", "--csv", "--formulas", path], 65001).stdout.decode("utf-8").split("\r\n")
    assert csv[6].startswith(',,,=D6+1,=E6-stepsizeX/2,,2-3,"=TRUNC(MIN(P7,Q7),0)",')
    plain = run_qvorn(["dump", "--csv", path], 65001).stdout.decode("utf-8").split("\r\n")
    assert plain[6].startswith(",,,2,")
    assert run_qvorn(["dump", "--formulas", path]).returncode == 2  # only with --csv
    info = run_qvorn(["info", path]).stdout.decode("utf-8")
    assert "310 formulas" in info and "formula cells 310" in info


def test_dump_all_lists_the_defined_names_with_their_formulas():
    document = json.loads(run_qvorn(["dump", "--all", corpus_file("deb-python3-xlrd__namesdemo.xls")], 65001).stdout)
    names = {(n["name"], n["sheet"]): n["formula"] for n in document["defined_names"]}
    assert names[("Apostrophe", 0)] == "='Seamus O''Reilly'!$A$1:$Z$10"
    assert names[("all_local_ranges", 0)] == "=Sheet1!LocalRange, Sheet2!localRange, Sheet3!Localrange"
    assert names[("localRange", 2)] == "=Sheet2!$B$2"
    assert names[("addnumstr", 0)] == '=123+"456"'
