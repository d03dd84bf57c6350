"""Sheet visibility, tab colours, the active sheet and each sheet's selection: read from
real files and compared with xlrd and LibreOffice, and written by all three writers and
read back by the peers (xlrd, openpyxl, LibreOffice in one run, SheetJS and Gnumeric for
SpreadsheetML)."""

import json
import os
import subprocess

import openpyxl
import pytest
import xlrd

import qvorn
import qvorn.xlrd
from corpus import corpus_files, dump, open_like_qvorn, peer_environment

VISIBLE, HIDDEN, VERY_HIDDEN = -1, 0, 2
XLRD_VISIBILITY = {VISIBLE: 0, HIDDEN: 1, VERY_HIDDEN: 2}
OPENPYXL_STATE = {VISIBLE: "visible", HIDDEN: "hidden", VERY_HIDDEN: "veryHidden"}

# Real files that carry hidden and very hidden sheets, tab colours, an active sheet other
# than the first, and selections of every BIFF version.
CORPUS = ["biff5/sheetjs__sheet_visibility5.xls", "biff8/calamine__any_sheets.xls",
          "biff8/calamine__gh548_incorrect_sst_unique_count.xls",
          "biff8/edr__StringContinuationAfterCharacterData.xls", "biff8/deb-python3-xlrd__namesdemo.xls",
          "biff8/deb-r-cran-readxl__type-me.xls", "biff5/calamine__misc_biff5_parsing.xls",
          "biff5/sheetjs__biff5-number_format.xls", "biff2/edr__as3xls_BIFF2.xls",
          "biff2/freexl__simple2003_21.xls", "biff3/poi__testEXCEL_3.xls", "biff4/deb-astap__1476_areas.xls"]


def run(args, timeout=600, env=None):
    result = subprocess.run(args, capture_output=True, timeout=timeout, env=dict(peer_environment(), **(env or {})))
    assert result.returncode == 0, "%s failed: %s" % (args[0], result.stderr.decode("utf-8", "replace"))
    return result


def read(path):
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    assert ctrl.Read(path)
    return ctrl


def view(ctrl):
    """(visibility, tab colour or None, active cell, selected ranges) of every sheet."""
    sheets = []
    for i in range(ctrl.Worksheets.Count):
        s = ctrl.Worksheets(i)
        w = s.WorksheetWindow
        color = s.Tab.Color if s.Tab.ColorIndex != -4142 else None
        sheets.append((s.Visible, color, (w.ActiveRow, w.ActiveColumn), w.RangeSelection))
    return sheets


def a1(row, col):
    return openpyxl.utils.get_column_letter(col + 1) + str(row + 1)


def ranges_of(sqref):
    return set(str(sqref).replace(",", " ").split())


def rgb_of(argb):
    """openpyxl's ARGB text as a COLORREF value (red in the low byte)."""
    v = int(argb[-6:], 16)
    return ((v & 0xFF) << 16) | (v & 0xFF00) | (v >> 16)


def new_book():
    """A control with the default palette: reading a file with a PALETTE changes the
    process-wide one, and the tab colours below name its entries."""
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    ctrl.ResetContent()
    ctrl.InitContent()
    return ctrl


def build_view_book():
    """Four sheets: hidden, very hidden, coloured tabs, the last active with two ranges."""
    ctrl = new_book()
    ctrl.Worksheets.Count = 4
    for i, name in enumerate(["Shown", "Hidden", "VeryHidden", "Active"]):
        ctrl.Worksheets(i).Name = name
    ctrl.Worksheets(1).Visible = HIDDEN
    ctrl.Worksheets(2).Visible = VERY_HIDDEN
    ctrl.Worksheets(0).Tab.ColorIndex = 10
    ctrl.Worksheets(3).Tab.Color = 0x00FF00
    window = ctrl.Worksheets(3).WorksheetWindow
    window.ActiveRow, window.ActiveColumn = 4, 4
    window.RangeSelection = "B2:C4,E5"
    # The first sheet's rows 1 and 2 are frozen; the pane below them is the active one.
    frozen = ctrl.Worksheets(0).WorksheetWindow
    frozen.Pane.Type, frozen.Pane.FrozenRows, frozen.Pane.ActivePaneID = 1, 2, 2
    frozen.ActiveRow, frozen.ActiveColumn = 6, 1
    ctrl.WorkbookWindow.SelectedWorksheet = 3
    return ctrl


def build_all_hidden_book():
    ctrl = new_book()
    ctrl.Worksheets.Count = 3
    for i in range(3):
        ctrl.Worksheets(i).Name = "H%d" % i
        ctrl.Worksheets(i).Visible = HIDDEN if i != 1 else VERY_HIDDEN
    ctrl.WorkbookWindow.SelectedWorksheet = 2
    return ctrl


def write_all(ctrl, folder, stem):
    paths = {"xls": str(folder / (stem + "_b8.xls")), "xlsx": str(folder / (stem + "_ox.xlsx")),
             "xml": str(folder / (stem + "_ml.xml"))}
    assert ctrl.Write(paths["xls"])
    assert ctrl.WriteXLSX(paths["xlsx"])
    with open(paths["xml"], "w", encoding="utf-8") as out:
        out.write(ctrl.WriteXML())
    return paths


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """Our files, the corpus picks and the .xlsx copies LibreOffice makes of them all in
    one run."""
    folder = tmp_path_factory.mktemp("sheet_view")
    made = {"view": write_all(build_view_book(), folder, "view"),
            "hidden": write_all(build_all_hidden_book(), folder, "hidden")}
    root = os.environ["QVORN_CORPUS"]
    corpus = {name: os.path.join(root, name) for name in CORPUS}
    # Our .xlsx copies of the corpus picks, to compare with the originals' readings.
    copies = {}
    for name, path in corpus.items():
        copies[name] = str(folder / ("copy_%d.xlsx" % len(copies)))
        assert read(path).WriteXLSX(copies[name])
    out = folder / "libreoffice"
    inputs = [made["view"]["xls"], made["view"]["xlsx"], made["hidden"]["xls"], made["hidden"]["xlsx"]]
    inputs += list(corpus.values())
    profile = "file://" + str(tmp_path_factory.mktemp("profile"))
    run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx", "--outdir", str(out)]
        + inputs)

    def converted(path):
        result = out / (os.path.splitext(os.path.basename(path))[0] + ".xlsx")
        assert result.exists(), "LibreOffice did not read " + path
        return openpyxl.load_workbook(str(result))

    return {"made": made, "corpus": corpus, "copies": copies, "libreoffice": converted}


def test_corpus_visibility_and_selected_tabs_match_xlrd():
    checked = 0
    for path in corpus_files():
        try:
            book = open_like_qvorn(path)
        except Exception:
            continue  # files xlrd cannot read
        if book.biff_version < 50:
            continue
        ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
        if not ctrl.Read(path):
            continue
        ours = {ctrl.Worksheets(i).Name: ctrl.Worksheets(i) for i in range(ctrl.Worksheets.Count)}
        module = {s.name: s for s in qvorn.xlrd.open_workbook(path).sheets()}
        for index in range(book.nsheets):
            sheet = book.sheet_by_index(index)
            if sheet.name not in ours:
                continue
            mine = ours[sheet.name]
            assert XLRD_VISIBILITY[mine.Visible] == sheet.visibility, (path, sheet.name)
            assert module[sheet.name].visibility == sheet.visibility, (path, sheet.name)  # the xlrd module
            assert int(mine.WorksheetWindow.TabSelected) == sheet.sheet_selected, (path, sheet.name)
            checked += 1
    assert checked > 300


def test_corpus_view_matches_libreoffice(files):
    for name, path in files["corpus"].items():
        ctrl = read(path)
        theirs = files["libreoffice"](path)
        assert theirs.index(theirs.active) == ctrl.WorkbookWindow.SelectedWorksheet, name
        assert len(theirs.worksheets) == ctrl.Worksheets.Count, name
        for i, (visible, color, (row, col), ranges) in enumerate(view(ctrl)):
            sheet = theirs.worksheets[i]
            where = "%s sheet %d" % (name, i)
            # LibreOffice has no very hidden state.
            assert sheet.sheet_state == ("visible" if visible == VISIBLE else "hidden"), where
            tab = sheet.sheet_properties.tabColor
            # LibreOffice takes the palette index even where the file gives the colour as RGB,
            # which we keep (edr__StringContinuationAfterCharacterData.xls: #00B0F0).
            shown = ctrl.Colors(ctrl.Worksheets(i).Tab.ColorIndex - 8) if color is not None else None
            assert (rgb_of(tab.rgb) if tab is not None and tab.rgb else None) == shown, where
            if ctrl.Worksheets(i).WorksheetWindow.Pane.Type == 0:
                selection = sheet.sheet_view.selection[0]
                assert selection.activeCell == a1(row, col), where
                assert ranges_of(selection.sqref) == ranges_of(ranges), where


def test_corpus_view_survives_our_xlsx(files):
    for name, path in files["corpus"].items():
        ctrl = read(path)
        book = openpyxl.load_workbook(files["copies"][name])
        assert book.index(book.active) == ctrl.WorkbookWindow.SelectedWorksheet, name
        for i, (visible, color, (row, col), ranges) in enumerate(view(ctrl)):
            sheet = book[book.sheetnames[i]]
            if sheet in book.chartsheets:  # a chart sheet: its state, no cell view
                assert sheet.sheet_state == OPENPYXL_STATE[visible], (name, i)
                continue
            assert sheet.sheet_state == OPENPYXL_STATE[visible], (name, i)
            grouped = ctrl.Worksheets(i).WorksheetWindow.TabSelected and visible == VISIBLE
            assert bool(sheet.sheet_view.tabSelected) == (i == ctrl.WorkbookWindow.SelectedWorksheet or grouped)
            tab = sheet.sheet_properties.tabColor
            # A palette colour stays an index; a colour the file gave as RGB stays RGB.
            palette = color is not None and color == ctrl.Colors(ctrl.Worksheets(i).Tab.ColorIndex - 8)
            assert (tab.indexed if tab is not None and palette else None) == \
                (ctrl.Worksheets(i).Tab.ColorIndex if palette else None), (name, i)
            if color is not None and not palette:
                assert rgb_of(tab.rgb) == color, (name, i)
            if ctrl.Worksheets(i).WorksheetWindow.Pane.Type == 0:
                selection = sheet.sheet_view.selection[0]
                assert (selection.activeCell, ranges_of(selection.sqref)) == (a1(row, col), ranges_of(ranges))


def test_our_biff8_read_by_xlrd(files):
    book = xlrd.open_workbook(files["made"]["view"]["xls"], formatting_info=True)
    assert [s.visibility for s in book.sheets()] == [0, 1, 2, 0]
    assert [s.sheet_selected for s in book.sheets()] == [0, 0, 0, 1]
    again = read(files["made"]["view"]["xls"])
    assert view(again) == view(build_view_book())
    assert again.WorkbookWindow.SelectedWorksheet == 3


def test_our_xlsx_read_by_openpyxl(files):
    book = openpyxl.load_workbook(files["made"]["view"]["xlsx"])
    assert [s.sheet_state for s in book.worksheets] == ["visible", "hidden", "veryHidden", "visible"]
    assert book.index(book.active) == 3
    assert [s.sheet_view.tabSelected for s in book.worksheets] == [None, None, None, True]
    tabs = [s.sheet_properties.tabColor for s in book.worksheets]
    # Tab.Color = 0x00FF00 is kept exactly, as RGB.
    assert [t.indexed if t is not None and t.type == "indexed" else None for t in tabs] == [10, None, None, None]
    assert tabs[3].rgb == "FF00FF00"
    selection = book.worksheets[3].sheet_view.selection[0]
    assert (selection.activeCell, selection.activeCellId, str(selection.sqref)) == ("E5", 1, "B2:C4 E5")


def test_the_selection_of_a_frozen_pane(files):
    sheet = openpyxl.load_workbook(files["made"]["view"]["xlsx"]).worksheets[0]
    assert (sheet.sheet_view.pane.state, sheet.sheet_view.pane.ySplit) == ("frozen", 2)
    assert [(s.pane, s.activeCell, str(s.sqref)) for s in sheet.sheet_view.selection] == [("bottomLeft", "B7", "B7")]
    # LibreOffice reads the frozen rows and the lower pane's cell from our .xls.
    opened = files["libreoffice"](files["made"]["view"]["xls"]).worksheets[0].sheet_view
    assert opened.pane.state == "frozen" and opened.pane.ySplit == 2
    assert "B7" in [s.activeCell for s in opened.selection]


def test_our_files_read_by_libreoffice(files):
    # Red and green are palette entries 10 and 11; LibreOffice's .xlsx names them by RGB.
    for kind in ("xls", "xlsx"):
        book = files["libreoffice"](files["made"]["view"][kind])
        assert [s.sheet_state for s in book.worksheets] == ["visible", "hidden", "hidden", "visible"], kind
        assert book.index(book.active) == 3, kind
        assert [s.sheet_properties.tabColor.rgb[-6:] if s.sheet_properties.tabColor else None
                for s in book.worksheets] == ["FF0000", None, None, "00FF00"], kind
    # LibreOffice keeps the selection of a .xls (its .xlsx reader drops every selection).
    selection = files["libreoffice"](files["made"]["view"]["xls"]).worksheets[3].sheet_view.selection[0]
    assert (selection.activeCell, ranges_of(selection.sqref)) == ("E5", {"B2:C4", "E5"})


def test_our_spreadsheetml_read_by_sheetjs_and_gnumeric(files, tmp_path):
    path = files["made"]["view"]["xml"]
    modules = os.path.join(os.environ.get("QVORN_SOURCE_DIR", ""), "build", "npm", "node_modules")
    if not os.path.isfile(os.path.join(modules, "xlsx", "package.json")):
        pytest.fail("SheetJS is not installed in %s: run scripts/install-deps.sh test" % modules)
    script = "const X=require('xlsx');console.log(JSON.stringify(X.readFile(process.argv[1]).Workbook.Sheets))"
    sheets = json.loads(run(["node", "-e", script, path], env={"NODE_PATH": modules}).stdout)
    assert [s["Hidden"] for s in sheets] == [0, 1, 2, 0]
    converted = str(tmp_path / "gnumeric.xlsx")
    run(["ssconvert", path, converted])
    selection = openpyxl.load_workbook(converted).worksheets[3].sheet_view.selection[0]
    assert (selection.activeCell, ranges_of(selection.sqref)) == ("E5", {"B2:C4", "E5"})


def test_a_workbook_of_hidden_sheets_is_written_with_the_first_shown(files):
    made = files["made"]["hidden"]
    assert [s.visibility for s in xlrd.open_workbook(made["xls"]).sheets()] == [0, 2, 1]
    book = openpyxl.load_workbook(made["xlsx"])
    assert [s.sheet_state for s in book.worksheets] == ["visible", "veryHidden", "hidden"]
    assert book.index(book.active) == 0
    for kind in ("xls", "xlsx"):
        opened = files["libreoffice"](made[kind])
        assert [s.sheet_state for s in opened.worksheets] == ["visible", "hidden", "hidden"], kind
        assert opened.index(opened.active) == 0, kind
    with open(made["xml"], encoding="utf-8") as text:
        xml = text.read()
    assert xml.count("<Visible>") == 2 and "<ActiveSheet>" not in xml
    # The model keeps what the host set.
    ctrl = build_all_hidden_book()
    assert [ctrl.Worksheets(i).Visible for i in range(3)] == [HIDDEN, VERY_HIDDEN, HIDDEN]


def test_visibility_and_selection_refuse_what_they_cannot_hold():
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    ctrl.Worksheets.Count = 1
    sheet = ctrl.Worksheets(0)
    for bad in (1, 3, -2):
        with pytest.raises(qvorn.AutomationError):
            sheet.Visible = bad
    assert sheet.Visible == VISIBLE
    sheet.Visible = False
    assert sheet.Visible == HIDDEN
    sheet.Visible = True
    assert sheet.Visible == VISIBLE
    with pytest.raises(qvorn.AutomationError):
        sheet.Tab.ColorIndex = 64
    sheet.Tab.Color = 0x0000FF
    assert (sheet.Tab.ColorIndex, sheet.Tab.Color) == (10, 0x0000FF)
    sheet.Tab.Color = -1
    assert sheet.Tab.ColorIndex == -4142
    window = sheet.WorksheetWindow
    for bad in ("", "A0", "B2:", "IW1"):
        with pytest.raises(qvorn.AutomationError):
            window.RangeSelection = bad
    with pytest.raises(qvorn.AutomationError):
        window.ActiveRow = 65536
    with pytest.raises(qvorn.AutomationError):
        window.ActiveColumn = -1
    assert (window.ActiveRow, window.ActiveColumn, window.RangeSelection) == (0, 0, "A1")


def test_dump_shows_the_view_the_object_model_has():
    for name in CORPUS:
        path = os.path.join(os.environ["QVORN_CORPUS"], name)
        code, document, message = dump(path, 65001, all_objects=True)
        assert code == 0, message
        ctrl = read(path)
        assert document["workbook_window"]["FirstSheet"] == ctrl.WorkbookWindow.FirstSheet
        for i, sheet in enumerate(document["sheets"]):
            ours = ctrl.Worksheets(i)
            properties, window = sheet["properties"], sheet["worksheet_window"]
            assert (properties["Visible"], properties["TabColorIndex"]) == (ours.Visible, ours.Tab.ColorIndex), name
            assert window["TabSelected"] == int(ours.WorksheetWindow.TabSelected), name
            shown = [s for s in window["Selections"] if s["ActiveRow"] == ours.WorksheetWindow.ActiveRow
                     and s["ActiveColumn"] == ours.WorksheetWindow.ActiveColumn
                     and s["Ranges"] == ours.WorksheetWindow.RangeSelection]
            assert shown or not window["Selections"], (name, sheet["name"], window["Selections"])
