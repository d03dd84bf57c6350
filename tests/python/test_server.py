"""Creatable classes, the About box and the picture, as a script sees them."""

import pytest

import qvorn


def test_a_cell_made_on_its_own_is_added_as_a_copy():
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    ctrl.InitContent()
    ctrl.Worksheets.Count = 1
    cell = qvorn.CreateObject("Qvorn.Cell")
    cell.Row, cell.Col, cell.Type, cell.Value = 4, 2, 3, 2.5
    ctrl.Worksheets(0).Cells.Add(cell)
    cell.Value = 9.0  # changing the standalone cell afterwards
    assert ctrl.Worksheets(0).Cells(4, 2).Value == 2.5


@pytest.mark.parametrize(
    "progid",
    ["Qvorn.QvornCtrl.1", "Qvorn.RowFormat", "Qvorn.Style", "Qvorn.Worksheet", "Qvorn.Cell", "Qvorn.Comment",
     "Qvorn.HPageBreak", "Qvorn.VPageBreak", "Qvorn.CellFormat", "Qvorn.ColumnFormat", "Qvorn.MergedCell",
     "Qvorn.XFont", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B0C}"],
)
def test_creatable_classes(progid):
    assert qvorn.CreateObject(progid) is not None


@pytest.mark.parametrize("progid", ["Qvorn.Hyperlink", "Qvorn.XFonts", "Qvorn.Worksheets", "Qvorn.PageSetup"])
def test_classes_without_a_factory(progid):
    with pytest.raises(qvorn.AutomationError) as info:
        qvorn.CreateObject(progid)
    assert info.value.hresult == qvorn.REGDB_E_CLASSNOTREG


def test_about_box_goes_to_the_ui_callback():
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    ctrl.AboutBox()  # nothing installed: returns at once
    shown = []
    qvorn.set_ui_callback(ctrl, shown.append)
    ctrl.AboutBox()
    (dialog,) = shown
    assert dialog["title"] == "About Qvorn Control"
    assert [item["text"] for item in dialog["items"]] == ["", "Qvorn Control, Version 1.2", "Close(&C)"]


def test_picture():
    width, height, pixels = qvorn.control_picture()
    assert (width, height) == (28, 28)
    assert len(pixels) == 28 * 28 * 4
