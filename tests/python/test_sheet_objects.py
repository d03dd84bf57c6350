"""Merged ranges, hyperlinks, comments, page setup, page breaks, windows and panes as a
Python script sees them."""

import pytest

import qvorn


@pytest.fixture
def ctrl():
    return qvorn.CreateObject("Qvorn.QvornCtrl.1")


@pytest.fixture
def sheet(ctrl):
    ctrl.Worksheets.Count = 1
    return ctrl.Worksheets(0)


def overflow(obj, name, value):
    before = getattr(obj, name)
    with pytest.raises(qvorn.AutomationError) as info:
        setattr(obj, name, value)
    assert info.value.hresult == qvorn.DISP_E_OVERFLOW
    assert getattr(obj, name) == before


def test_new_sheet_objects(ctrl, sheet):
    setup = sheet.PageSetup
    assert (setup.PageSize, setup.PrintOrientation, setup.PrintResolution, setup.ScalingFactor) == (9, 1, 600, 100)
    assert (setup.LeftMargin, setup.TopMargin, setup.HeaderMargin) == (53.85816, 70.866, 36.85032)
    assert (setup.PrintErrors, setup.PrintCopies, setup.AutoPageNumber, setup.CenterFooter) == (1, 1, True, "")
    window = sheet.WorksheetWindow
    assert (window.GridlineColorIndex, window.GridlineColor) == (64, 12632256)
    assert (window.NormalViewZoom, window.PageBreakPreviewZoom, window.Pane.Type) == (100, 60, 0)
    assert (sheet.OutlineSettings.SummaryRow, sheet.OutlineSettings.SummaryColumn) == (1, 1)
    book = ctrl.WorkbookWindow
    assert (book.WindowState, book.TabRatio, book.Width, book.Height) == (3, 0.6, 585, 427)
    assert book.Visible and book.DisplayWorkbookTabs
    assert qvorn.CreateObject("Qvorn.HPageBreak").LastCol == 255
    assert qvorn.CreateObject("Qvorn.VPageBreak").LastRow == 65535


def test_narrow_members_refuse_what_does_not_fit(ctrl, sheet):
    overflow(sheet.PageSetup, "PrintOrientation", 256)
    overflow(sheet.PageSetup, "PrintCopies", 40000)
    overflow(ctrl.WorkbookWindow, "WindowState", 300)
    overflow(sheet.WorksheetWindow.Pane, "Type", 256)
    ctrl.WorkbookWindow.Left = -5
    assert ctrl.WorkbookWindow.Left == -5


def test_gridline_color_keeps_the_nearest_palette_index(sheet):
    window = sheet.WorksheetWindow
    window.GridlineColor = 0x0000FE
    assert window.GridlineColorIndex == 10
    assert window.GridlineColor == 0x0000FF


def test_merged_cells_and_page_breaks_find_or_append(sheet):
    merged = qvorn.CreateObject("Qvorn.MergedCell")
    merged.LastRow, merged.LastCol = 1, 2
    assert sheet.MergedCells.Add(merged) == 0
    assert sheet.MergedCells.Add(merged) == 0
    assert sheet.MergedCells.Add(merged, "title") == 1
    assert merged.Key == "title"
    assert sheet.MergedCells("title").LastCol == 2
    merged.LastRow = 5
    assert sheet.MergedCells.Add(merged) == 2
    brk = qvorn.CreateObject("Qvorn.HPageBreak")
    brk.Row = 10
    assert sheet.HPageBreaks.Add(brk) == 0
    brk.LastCol = 100
    assert sheet.HPageBreaks.Add(brk) == 1
    assert sheet.VPageBreaks.Add(qvorn.CreateObject("Qvorn.VPageBreak")) == 0
    assert sheet.VPageBreaks.Add(merged) == -1


def test_hyperlinks_and_comments_take_positions_only(sheet):
    with pytest.raises(qvorn.AutomationError) as info:
        qvorn.CreateObject("Qvorn.Hyperlink")
    assert info.value.hresult == qvorn.REGDB_E_CLASSNOTREG
    for row in (0, 1):
        comment = qvorn.CreateObject("Qvorn.Comment")
        comment.Text, comment.Row = "备注", row
        assert sheet.Comments.Add(comment) == row
    assert sheet.Comments.Add(comment) == 1
    assert sheet.Comments("1") is None
    assert sheet.Comments(1).Row == 1
    assert [c.Text for c in sheet.Comments] == ["备注", "备注"]


def test_worksheets_add_copies_the_sheet_objects(ctrl, sheet):
    sheet.PageSetup.CenterHeader = "标题"
    sheet.WorksheetWindow.Pane.FrozenRows = 2
    sheet.OutlineSettings.VisibleRowLevels = 3
    assert ctrl.Worksheets.Add(sheet) == 1
    copy = ctrl.Worksheets(1)
    assert copy.PageSetup.CenterHeader == "标题"
    assert copy.WorksheetWindow.Pane.FrozenRows == 2
    assert copy.OutlineSettings.VisibleRowLevels == 3
    sheet.WorksheetWindow.Pane.FrozenRows = 7
    assert copy.WorksheetWindow.Pane.FrozenRows == 2
