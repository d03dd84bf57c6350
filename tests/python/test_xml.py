"""WriteXML as a Python script sees it: a str holding a well-formed SpreadsheetML
document, checked with a real XML parser and imported by LibreOffice and Gnumeric."""

import csv
import glob
import os
import shutil
import subprocess
import xml.etree.ElementTree as ET

import pytest

import qvorn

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


def libreoffice_csv(paths, out_dir, profile, spreadsheetml):
    """One LibreOffice call converting every file: every sheet to UTF-8 CSV, as shown."""
    command = [need("soffice"), "--headless", "-env:UserInstallation=file://" + str(profile)]
    if spreadsheetml:
        command.append("--infilter=MS Excel 2003 XML")
    command += ["--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
                "--outdir", str(out_dir)] + [str(p) for p in paths]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=1200)


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return [row for row in csv.reader(f)]


def test_peers_import_a_host_built_workbook(ctrl, tmp_path):
    document = tmp_path / "hostbuilt.xml"
    document.write_text(build_sample(ctrl), encoding="utf-8")
    libreoffice_csv([document], tmp_path / "lo", tmp_path / "profile", spreadsheetml=True)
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
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    rows = read_csv(gnumeric)
    # Gnumeric takes only TRUE or FALSE as a Boolean and keeps the format's 1 as text.
    assert rows[0][:4] == ["1.5", "65535", "1", "#DIV/0!"]
    assert rows[2][:len(NASTY_TEXTS)] == [t.replace("\x07", "\ufffd") for t in NASTY_TEXTS]
