"""WriteXML as a Python script sees it: a str holding a well-formed SpreadsheetML
document, checked with a real XML parser and imported by LibreOffice and Gnumeric."""

import csv
import glob
import os
import re
import shutil
import stat
import subprocess
import tempfile
import zipfile
import xml.etree.ElementTree as ET

import pytest
import xlrd

import qvorn
from corpus import ansi_code_page_for, corpus_files, peer_environment, run_qvorn

SS = "{urn:schemas-microsoft-com:office:spreadsheet}"
OFFICE = "{urn:schemas-microsoft-com:office:office}"
EPOCH = "1089882300"  # 2004-07-15T09:05:00Z


@pytest.fixture
def ctrl(monkeypatch):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", EPOCH)
    monkeypatch.delenv("QVORN_REGISTERED_OWNER", raising=False)
    monkeypatch.delenv("QVORN_REGISTERED_ORGANIZATION", raising=False)
    control = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    control.InitContent()
    return control


def put_cell(ctrl, sheet, row, col, kind, value):
    cell = qvorn.CreateObject("Qvorn.Cell")
    cell.Row, cell.Col, cell.Type = row, col, kind
    if kind in (4, 8):
        value = qvorn.Variant(qvorn.VT_UI4, ctrl.AddSSTString(value))
    cell.Value = value
    sheet.Cells.Add(cell)


NASTY_TEXTS = ['a & b', '<tag attr="x">', "it's \"quoted\"", "中文字符", "tab\there", "bell\x07 nul-free", "]]>"]


def build_sample(ctrl):
    """A host-built workbook: no row formats, every value kind, a merge, odd names."""
    ctrl.Worksheets.Count = 2
    first, second = ctrl.Worksheets(0), ctrl.Worksheets(1)
    first.Name = '数据 & <"1">'
    second.Name = "Second"
    put_cell(ctrl, first, 0, 0, 3, 1.5)
    put_cell(ctrl, first, 0, 1, 2, qvorn.Variant(qvorn.VT_UI2, 65535))
    put_cell(ctrl, first, 0, 2, 5, True)
    put_cell(ctrl, first, 0, 3, 6, qvorn.Variant(qvorn.VT_UI1, 7))
    put_cell(ctrl, first, 1, 0, 7, 2.25)              # formula cells: their cached results
    put_cell(ctrl, first, 1, 1, 8, "cached text")
    put_cell(ctrl, first, 1, 2, 9, False)
    put_cell(ctrl, first, 1, 3, 10, qvorn.Variant(qvorn.VT_UI1, 42))
    for col, text in enumerate(NASTY_TEXTS):
        put_cell(ctrl, first, 2, col, 4, text)
    put_cell(ctrl, first, 4, 0, 4, "merged")
    merged = qvorn.CreateObject("Qvorn.MergedCell")
    merged.FirstRow, merged.LastRow, merged.FirstCol, merged.LastCol = 4, 5, 0, 1
    first.MergedCells.Add(merged)
    put_cell(ctrl, second, 3, 2, 3, 0.1)
    return ctrl.WriteXML()


def test_write_xml_is_a_well_formed_str(ctrl):
    text = build_sample(ctrl)
    assert isinstance(text, str)
    assert text.startswith('<?xml version="1.0"?>\n<?mso-application progid="Excel.Sheet"?>\n<Workbook ')
    root = ET.fromstring(text)
    assert root.tag == SS + "Workbook"
    assert [child.tag for child in root] == [OFFICE + "DocumentProperties", OFFICE + "OfficeDocumentSettings",
                                             "{urn:schemas-microsoft-com:office:excel}ExcelWorkbook", SS + "Styles",
                                             SS + "Worksheet", SS + "Worksheet"]
    sheets = root.findall(SS + "Worksheet")
    assert [s.get(SS + "Name") for s in sheets] == ['数据 & <"1">', "Second"]
    rows = sheets[0].find(SS + "Table").findall(SS + "Row")
    assert [(r.get(SS + "Index"), len(r)) for r in rows] == [("1", 4), ("2", 4), ("3", 7), ("4", 0), ("5", 1)]
    values = [[(c.get(SS + "Index"), d.get(SS + "Type"), d.text) for c in r for d in c] for r in rows[:2]]
    assert values == [[("1", "Number", "1.5"), ("2", "Number", "65535"), ("3", "Boolean", "1"), ("4", "Error", "#DIV/0!")],
                      [("1", "Number", "2.25"), ("2", "String", "cached text"), ("3", "Boolean", "0"),
                       ("4", "Error", "#N/A")]]
    texts = [c.find(SS + "Data").text for c in rows[2]]
    assert texts == [t.replace("\x07", "\ufffd") for t in NASTY_TEXTS]
    merge = rows[4].find(SS + "Cell")
    assert (merge.get(SS + "MergeAcross"), merge.get(SS + "MergeDown")) == ("1", "1")
    # Two calls on an unchanged model give the same text.
    assert ctrl.WriteXML() == text


def test_document_properties_from_the_environment(ctrl, monkeypatch):
    ctrl.UserName = "Last & Author"
    props = ET.fromstring(ctrl.WriteXML()).find(OFFICE + "DocumentProperties")
    assert [(e.tag[len(OFFICE):], e.text) for e in props] == [
        ("LastAuthor", "Last & Author"), ("Created", "2004-07-15T09:05:00Z"), ("Version", "11.5606"),
        ("MorrowVersion", "5.1.4.520")]
    monkeypatch.setenv("QVORN_REGISTERED_OWNER", "张三")
    monkeypatch.setenv("QVORN_REGISTERED_ORGANIZATION", "Acme <Ltd>")
    props = ET.fromstring(ctrl.WriteXML()).find(OFFICE + "DocumentProperties")
    assert (props.find(OFFICE + "Author").text, props.find(OFFICE + "Company").text) == ("张三", "Acme <Ltd>")


def test_a_control_never_initialised_writes_what_it_holds():
    control = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    root = ET.fromstring(control.WriteXML())
    style = root.find(SS + "Styles").find(SS + "Style")
    assert style.get(SS + "ID") == "Default" and style.find(SS + "Font") is None
    assert root.find(SS + "Worksheet") is None


# --- Peers: LibreOffice and Gnumeric import what we write ---

def need(tool):
    path = shutil.which(tool)
    if path is None:
        pytest.fail(tool + " is needed to check the SpreadsheetML documents")
    return path


def libreoffice(paths, target, out_dir, profile, spreadsheetml):
    """One LibreOffice process converting every file to `target`; answers the process."""
    command = [need("soffice"), "--headless", "-env:UserInstallation=file://" + str(profile)]
    if spreadsheetml:
        command.append("--infilter=MS Excel 2003 XML")
    command += ["--convert-to", target, "--outdir", str(out_dir)] + [str(p) for p in paths]
    return subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=peer_environment())


def finish(process, timeout=1800):
    assert process.wait(timeout=timeout) == 0


# Every sheet to UTF-8 CSV, as shown.
CSV_ALL_SHEETS = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return [row for row in csv.reader(f)]


def test_peers_import_a_host_built_workbook(ctrl, tmp_path):
    document = tmp_path / "hostbuilt.xml"
    document.write_text(build_sample(ctrl), encoding="utf-8")
    finish(libreoffice([document], CSV_ALL_SHEETS, tmp_path / "lo", tmp_path / "profile", spreadsheetml=True))
    sheets = sorted(os.path.basename(p) for p in glob.glob(str(tmp_path / "lo" / "*.csv")))
    assert sheets == ["hostbuilt-Second.csv", 'hostbuilt-数据 & <"1">.csv']
    rows = read_csv(tmp_path / "lo" / 'hostbuilt-数据 & <"1">.csv')
    # LibreOffice shows an imported Boolean in the General format, as a number.
    assert rows[0][:4] == ["1.5", "65535", "1", "#DIV/0!"]
    assert rows[1][:4] == ["2.25", "cached text", "0", "#N/A"]
    assert rows[2][:len(NASTY_TEXTS)] == [t.replace("\x07", "\ufffd") for t in NASTY_TEXTS]
    assert rows[4][0] == "merged"
    assert read_csv(tmp_path / "lo" / "hostbuilt-Second.csv")[3][2] == "0.1"

    gnumeric = tmp_path / "gnumeric.csv"
    subprocess.run([need("ssconvert"), "--export-type=Gnumeric_stf:stf_csv", str(document), str(gnumeric)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300, env=peer_environment())
    rows = read_csv(gnumeric)
    # Gnumeric takes only TRUE or FALSE as a Boolean and keeps the format's 1 as text.
    assert rows[0][:4] == ["1.5", "65535", "1", "#DIV/0!"]
    assert rows[2][:len(NASTY_TEXTS)] == [t.replace("\x07", "\ufffd") for t in NASTY_TEXTS]


# --- The real-file corpus ---
#
# Every corpus file goes through `qvorn xml`; each document must be well-formed, and
# LibreOffice must read the same cells from it as from the original. LibreOffice
# converts both to .xlsx, whose cells hold raw values: the comparison is of each cell's
# kind and value, not of its text in a number format (the reader does not carry number
# formats yet, and LibreOffice writes dates and percentages as shown even in CSV).

# LibreOffice's SpreadsheetML import keeps a Boolean as a number and an Error as text;
# those kinds count as the same.
SAME_KIND = {"b": "n", "e": "s"}
# LibreOffice's .xls import turns CR LF in a text into LF, and its .xlsx export writes a
# control character as _xHHHH_; the document carries the CR, and U+FFFD for a control
# character (XML 1.0 cannot hold one).
CONTROL_ESCAPE = re.compile(r"_x(000[0-8bcefBCEF]|001[0-9a-fA-F])_")

# Files whose cells differ, each with the reason; a difference not listed fails.
KNOWN_DIFFERENCES = {
    "poi__60284.xls": "LibreOffice lists the Visual Basic module Module1 as a sheet (XOR, the built-in password)",
    "edr__Test_git_issue_411.xls": "no CODEPAGE record: its 8-bit text is read as code page 1252; LibreOffice takes "
                                   "Cyrillic from the fonts' character set",
    "sheetjs__formula_stress_test.xls": "LibreOffice recalculates the cells of an array formula (LINEST), which it does "
                                        "not mark as formulas",
}
# LibreOffice's SpreadsheetML import runs an empty merged cell together with the empty
# cells of the same style after it as if it took one column, so the cells that follow
# land too far left.
EMPTY_MERGES = "LibreOffice misplaces the cells after an empty merged cell followed by empty cells of its style"
KNOWN_DIFFERENCES.update({
    "edr__StringContinuationAfterCharacterData.xls": EMPTY_MERGES,
    "edr__Test_Issue_11818_OutOfRange.xls": EMPTY_MERGES,
})

FILES = corpus_files()


def corpus_code_page(path):
    """The code page the model holds the file's text in, as the reader tests choose it;
    a BIFF8 file that xlrd cannot open still gets UTF-8 (its text is Unicode)."""
    try:
        return ansi_code_page_for(xlrd.open_workbook(path, on_demand=True, logfile=open(os.devnull, "w")))
    except Exception:
        return 65001 if os.path.basename(os.path.dirname(path)) == "biff8" else 1252


def short_names(paths):
    """A name per file that LibreOffice's output keeps apart: the file's own name (a
    BIFF2 to BIFF4 sheet is named after its file), its dots folded where two files share
    a stem."""
    stems = [os.path.splitext(os.path.basename(p))[0] for p in paths]
    return [stem if stems.count(stem) == 1 else os.path.basename(p).replace(".", "_") for p, stem in zip(paths, stems)]


@pytest.fixture(scope="module")
def corpus_documents(tmp_path_factory, peer_checks):
    """Every corpus file written by `qvorn xml`, and LibreOffice's .xlsx of the original
    and of our document. Answers {path: (exit status, stderr, our document, original as
    LibreOffice reads it, our document as LibreOffice reads it)}."""
    work = tmp_path_factory.mktemp("corpus_xml")
    for folder in ("originals", "documents", "lo_originals", "lo_documents"):
        (work / folder).mkdir()
    results, originals, documents = {}, [], []
    for path, name in zip(FILES, short_names(FILES)):
        document = work / "documents" / (name + ".xml")
        result = run_qvorn(["xml", path, "-o", str(document)], corpus_code_page(path))
        results[path] = (result.returncode, result.stderr.decode("utf-8", "replace"), document,
                         work / "lo_originals" / (name + ".xlsx"), work / "lo_documents" / (name + ".xlsx"))
        if result.returncode == 0:
            link = work / "originals" / (name + os.path.splitext(path)[1])
            link.symlink_to(path)
            originals.append(link)
            documents.append(document)
    if peer_checks:
        running = [libreoffice(originals, "xlsx", work / "lo_originals", work / "profile1", spreadsheetml=False),
                   libreoffice(documents, "xlsx", work / "lo_documents", work / "profile2", spreadsheetml=True)]
        for process in running:
            finish(process)
    return results


XLSX = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
XLSX_REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"


def xlsx_sheets(path):
    """[(sheet name, {(row, col): (kind, value, is a formula)})] of an .xlsx, without
    empty texts that no formula gave; texts as the comparison sees them (see
    CONTROL_ESCAPE)."""
    def text(node):
        return "".join(t.text or "" for t in node.iter(XLSX + "t"))

    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        shared = [text(si) for si in ET.fromstring(z.read("xl/sharedStrings.xml"))] \
            if "xl/sharedStrings.xml" in names else []
        targets = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))}
        sheets = []
        for sheet in ET.fromstring(z.read("xl/workbook.xml")).find(XLSX + "sheets"):
            cells = {}
            for c in ET.fromstring(z.read("xl/" + targets[sheet.get(XLSX_REL + "id")])).iter(XLSX + "c"):
                kind, v = c.get("t", "n"), c.find(XLSX + "v")
                if kind == "inlineStr":
                    value = text(c.find(XLSX + "is"))
                elif v is None:
                    continue
                else:
                    value = shared[int(v.text)] if kind == "s" else v.text or ""
                if kind in ("s", "str", "inlineStr"):
                    # An empty text is no cell, unless a formula gave it: a formula's
                    # place must stay known (see cell_differences).
                    if value == "" and c.find(XLSX + "f") is None:
                        continue
                    kind, value = "s", CONTROL_ESCAPE.sub("\ufffd", value.replace("\r\n", "\n"))
                letters = re.match(r"[A-Z]+", c.get("r")).group(0)
                col = 0
                for letter in letters:
                    col = col * 26 + ord(letter) - 64
                cells[(int(c.get("r")[len(letters):]), col)] = (SAME_KIND.get(kind, kind), value,
                                                                c.find(XLSX + "f") is not None)
            sheets.append((sheet.get("name"), cells))
    return sheets


def same_cell(a, b):
    if a is None or b is None:
        return a is b
    return a[:2] == b[:2] or (a[0] == b[0] == "n" and float(a[1]) == float(b[1]))


def cell_differences(original, ours, covered, compare_names):
    """Sheets are paired by position; BIFF2 to BIFF4 sheets are named after their file
    here and "Sheet1" by LibreOffice, so their names are not compared. `covered` holds,
    per sheet, the 1-based positions our merged ranges cover: SpreadsheetML has no place
    for a value there, which LibreOffice keeps from an .xls."""
    problems = []
    names, our_names = [n for n, _ in original], [n for n, _ in ours]
    if len(names) != len(our_names) or (compare_names and names != our_names):
        problems.append("sheets %s, ours %s" % (names, our_names))
    for (name, theirs), (_, cells), hidden in zip(original, ours, covered):
        # LibreOffice recalculates some formulas of an .xls (volatile functions, and
        # functions it evaluates otherwise), and every formula of our document (its
        # ss:Formula); the document carries the file's cached results, which the xlrd
        # comparison below checks.
        formulas = {position for position, cell in theirs.items() if cell[2]}
        formulas |= {position for position, cell in cells.items() if cell[2]}
        for position in sorted((set(theirs) | set(cells)) - formulas - hidden):
            if not same_cell(theirs.get(position), cells.get(position)):
                problems.append("%s!R%dC%d: %r, ours %r" % (name, position[0], position[1], theirs.get(position),
                                                            cells.get(position)))
    return problems


IDS = [os.path.relpath(f, os.path.dirname(os.path.dirname(f))) for f in FILES]


@pytest.mark.parametrize("path", FILES, ids=IDS)
def test_corpus_file_as_xml(corpus_documents, path):
    status, message, document, original, ours = corpus_documents[path]
    if status != 0:
        # Unreadable (damaged; encrypted without the built-in password, status 3): one
        # line, as qvorn dump says it, and no file.
        assert status in (1, 3) and message.count("\n") == 1 and os.path.basename(path) in message, message
        assert not os.path.exists(document)
        return
    # A written document's stderr holds only the warnings of what it does not carry.
    assert all(line.startswith("qvorn: %s: warning: " % path) for line in message.splitlines()), message
    sheets = document_sheets(document)  # well-formed, or this raises
    covered = [{(r + 1, c + 1) for r, c in hidden} for _, _, hidden in sheets]
    folder = os.path.basename(os.path.dirname(path))
    problems = cell_differences(xlsx_sheets(original), xlsx_sheets(ours), covered, folder in ("biff5", "biff8"))
    name = os.path.basename(path)
    if name in KNOWN_DIFFERENCES:
        assert problems, "listed as different but now the same: " + KNOWN_DIFFERENCES[name]
    else:
        assert not problems, "\n".join(problems[:20])


def test_gnumeric_imports_every_corpus_document(corpus_documents):
    documents = [str(d) for status, _, d, _, _ in corpus_documents.values() if status == 0]
    # One process imports them all into one workbook, naming each file as it goes.
    result = subprocess.run([need("ssconvert"), "--merge-to=" + str(os.path.dirname(documents[0])) + "/all.gnumeric"]
                            + documents, capture_output=True, timeout=600, env=peer_environment())
    assert result.returncode == 0, result.stderr.decode("utf-8", "replace")[-2000:]
    output = result.stdout.decode("utf-8", "replace") + result.stderr.decode("utf-8", "replace")
    missing = [d for d in documents if "file://" + d not in output]
    assert not missing, missing[:5]


# --- The same documents against xlrd: every cell, formula results included ---

XLRD_DATA = {xlrd.XL_CELL_TEXT: "String", xlrd.XL_CELL_NUMBER: "Number", xlrd.XL_CELL_DATE: "Number",
             xlrd.XL_CELL_BOOLEAN: "Boolean", xlrd.XL_CELL_ERROR: "Error"}
NOT_XML_CHARACTERS = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")


def document_sheets(document):
    """[(name, {(row, col): (Data type, text)}, covered positions)] of our document,
    0-based like xlrd; covered positions are the cells a merge leaves out."""
    sheets = []
    for sheet in ET.parse(document).getroot().iter(SS + "Worksheet"):
        cells, covered, row = {}, set(), 0
        for element in sheet.find(SS + "Table").iter(SS + "Row"):
            row = int(element.get(SS + "Index")) - 1
            for cell in element.iter(SS + "Cell"):
                col = int(cell.get(SS + "Index")) - 1
                across, down = int(cell.get(SS + "MergeAcross", 0)), int(cell.get(SS + "MergeDown", 0))
                covered |= {(r, c) for r in range(row, row + down + 1) for c in range(col, col + across + 1)}
                covered.discard((row, col))
                data = cell.find(SS + "Data")
                if data is not None:
                    cells[(row, col)] = (data.get(SS + "Type"), data.text or "")
        sheets.append((sheet.get(SS + "Name"), cells, covered))
    return sheets


def xlrd_differences(book, sheets, by_position):
    problems = []
    for index, sheet in enumerate(book.sheets()):
        match = sheets[index] if by_position and index < len(sheets) else \
            next((s for s in sheets if s[0] == sheet.name), None)
        if match is None:
            problems.append("sheet %r is missing" % sheet.name)
            continue
        _, cells, covered = match
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype not in XLRD_DATA or (r, c) in covered or cell.value == "":
                    continue
                kind, text = cells.pop((r, c), (None, None))
                expected = {xlrd.XL_CELL_TEXT: lambda v: NOT_XML_CHARACTERS.sub("\ufffd", v),
                            xlrd.XL_CELL_BOOLEAN: lambda v: str(int(bool(v))),
                            xlrd.XL_CELL_ERROR: lambda v: xlrd.error_text_from_code.get(v, "#???")}.get(
                                cell.ctype, lambda v: v)(cell.value)
                got = float(text) if kind == "Number" else text
                if kind != XLRD_DATA[cell.ctype] or got != expected:
                    problems.append("%s(%d, %d): %s %r, xlrd %r" % (sheet.name, r, c, kind, text, cell.value))
    return problems


# The reader's own differences from xlrd (see test_read_corpus.py).
READER_DIFFERENCES = set()


@pytest.mark.parametrize("path", FILES, ids=IDS)
def test_corpus_document_holds_every_cell_xlrd_reads(corpus_documents, path):
    status, _, document, _, _ = corpus_documents[path]
    try:
        book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
    except Exception:
        return  # xlrd cannot read it; the LibreOffice comparison covers the file
    if status != 0:
        pytest.fail("xlrd reads the file but qvorn xml does not")
    problems = xlrd_differences(book, document_sheets(document), book.biff_version < 50)
    if os.path.basename(path) in READER_DIFFERENCES:
        assert problems
    else:
        assert not problems, "\n".join(problems[:20])


# --- qvorn xml ---

def test_qvorn_xml_writes_utf8_to_stdout_or_a_file(tmp_path):
    path = next(p for p in FILES if os.path.basename(p) == "xlrd__formula_test_sjmachin.xls")
    to_stdout = run_qvorn(["xml", path], 65001)
    assert to_stdout.returncode == 0 and to_stdout.stderr == b""
    root = ET.fromstring(to_stdout.stdout)  # bytes: the parser reads them as UTF-8
    assert root.find(SS + "Worksheet").get(SS + "Name") == "Sheet1"
    out = tmp_path / "out.xml"
    env_epoch = dict(os.environ, SOURCE_DATE_EPOCH=EPOCH, QVORN_ACP="65001")
    first = subprocess.run([os.environ["QVORN_CLI"], "xml", "-o", str(out), path], env=env_epoch, capture_output=True)
    assert first.returncode == 0 and first.stdout == b"" and first.stderr == b""
    again = subprocess.run([os.environ["QVORN_CLI"], "xml", path], env=env_epoch, capture_output=True)
    assert out.read_bytes() == again.stdout  # reproducible with SOURCE_DATE_EPOCH
    assert sorted(os.listdir(tmp_path)) == ["out.xml"]  # no temporary file left beside it


@pytest.mark.parametrize("args, wrong", [
    (["xml"], b"give one IN"), (["xml", "a", "b"], b"give one IN"), (["xml", "a", "-o"], b"-o needs a value (OUT)"),
    (["xml", "-o", "x", "-o", "y", "a"], b"--output is given twice"), (["xml", "-j", "2", "a"], b"-j goes with --out")])
def test_qvorn_xml_wrong_usage(args, wrong):
    result = run_qvorn(args)
    assert result.returncode == 2 and result.stderr.startswith(b"qvorn xml: " + wrong), result.stderr
    assert result.stderr.endswith(b"; see qvorn xml --help\n") and result.stderr.count(b"\n") == 1


def test_qvorn_xml_failures_leave_no_document(tmp_path):
    encrypted = next(p for p in FILES if os.path.basename(p) == "poi__password.xls")
    out = tmp_path / "out.xml"
    result = run_qvorn(["xml", encrypted, "-o", str(out)])
    assert result.returncode == 3 and result.stderr.count(b"\n") == 1 and b"needs a password" in result.stderr
    assert not out.exists()
    readable = next(p for p in FILES if os.path.basename(p) == "xlrd__formula_test_sjmachin.xls")
    result = run_qvorn(["xml", readable, "-o", str(tmp_path / "missing" / "out.xml")])
    assert result.returncode == 1 and result.stderr.startswith(b"qvorn: ") and b"cannot write: no such folder" in result.stderr
    with open("/dev/full", "wb") as full:
        result = subprocess.run([os.environ["QVORN_CLI"], "xml", readable], stdout=full, capture_output=False,
                                stderr=subprocess.PIPE)
    assert result.returncode == 1 and b"cannot write: disk full" in result.stderr


def test_qvorn_xml_into_a_pipe_or_through_a_link(tmp_path):
    """A pipe is written in place, not replaced; a link's file is replaced, the link kept."""
    readable = next(p for p in FILES if os.path.basename(p) == "xlrd__formula_test_sjmachin.xls")
    pipe = tmp_path / "pipe"
    os.mkfifo(pipe)
    reader = subprocess.Popen(["cat", str(pipe)], stdout=subprocess.PIPE, env=peer_environment())
    result = run_qvorn(["xml", readable, "-o", str(pipe)])
    received = reader.communicate(timeout=60)[0]
    assert result.returncode == 0 and received.startswith(b"<?xml") and stat.S_ISFIFO(os.lstat(pipe).st_mode)

    target, link = tmp_path / "target.xml", tmp_path / "link.xml"
    target.write_text("old")
    os.chmod(target, 0o640)
    link.symlink_to(target)
    assert run_qvorn(["xml", readable, "-o", str(link)]).returncode == 0
    assert link.is_symlink() and target.read_bytes().startswith(b"<?xml")
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o640


def test_qvorn_xml_leaves_a_read_only_target_alone():
    """A file the user may not write is not replaced, though its folder would allow it; a
    new file beside it is written."""
    readable = next(p for p in FILES if os.path.basename(p) == "xlrd__formula_test_sjmachin.xls")
    # A place every user can reach, holding its own copies of the command and the input
    # (the build tree may lie below a folder that only its owner can enter).
    folder = tempfile.mkdtemp(prefix="qvorn-read-only-", dir="/tmp")
    try:
        os.chmod(folder, 0o777)
        command = shutil.copy(os.environ["QVORN_CLI"], os.path.join(folder, "qvorn"))
        readable = shutil.copy(readable, os.path.join(folder, "in.xls"))
        os.chmod(readable, 0o644)
        target = os.path.join(folder, "locked.xml")
        with open(target, "w") as f:
            f.write("old")
        os.chmod(target, 0o444)
        unprivileged = {"user": 65534, "group": 65534} if os.geteuid() == 0 else {}

        def xml_to(out):
            return subprocess.run([command, "xml", readable, "-o", out], capture_output=True, **unprivileged)
        refused = xml_to(target)
        assert refused.returncode == 1 and refused.stderr.count(b"\n") == 1 and b"cannot write: permission denied" in refused.stderr
        assert open(target).read() == "old"
        assert xml_to(os.path.join(folder, "beside.xml")).returncode == 0
        assert sorted(os.listdir(folder)) == ["beside.xml", "in.xls", "locked.xml", "qvorn"]
    finally:
        shutil.rmtree(folder)
