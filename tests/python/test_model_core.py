"""The control, worksheets, cells and shared strings as a Python script sees them."""

import pytest

import qvorn


@pytest.fixture
def ctrl():
    return qvorn.CreateObject("Qvorn.QvornCtrl.1")


def test_new_control(ctrl):
    assert ctrl.FileFormat == 0
    assert ctrl.Calculation == 1
    assert ctrl.MaxChange == 0.001
    assert ctrl.SaveLinkValues is True
    assert ctrl.Worksheets.Count == 0
    assert ctrl.Worksheets == ctrl.Worksheets


def test_overflow_and_read_only(ctrl):
    ctrl.FileFormat = 5
    with pytest.raises(qvorn.AutomationError) as info:
        ctrl.FileFormat = 300
    assert info.value.hresult == qvorn.DISP_E_OVERFLOW
    assert ctrl.FileFormat == 5
    with pytest.raises(qvorn.AutomationError) as info:
        ctrl.Worksheets = None
    assert info.value.hresult == qvorn.CTL_E_SETNOTSUPPORTED


def test_build_a_sheet(ctrl):
    sheets = ctrl.Worksheets
    sheet = qvorn.CreateObject("Qvorn.Worksheet")
    sheet.Name = "销售"
    assert sheets.Add(sheet) == 0
    ws = sheets("销售")
    assert ws.Name == "销售"

    cell = qvorn.CreateObject("Qvorn.Cell")
    cell.Row, cell.Col, cell.Type = 2, 1, 4
    cell.Value = qvorn.Variant(qvorn.VT_UI4, ctrl.AddSSTString("第一季度"))
    ws.Cells.Add(cell)
    stored = ws.Cells(2, 1)
    assert ctrl.GetSSTString(stored.Value) == "第一季度"
    assert ws.Cells.Item(0, 0) is None  # a null reference is None

    ws.CalcDimensions()
    assert (ws.UsedFirstRow, ws.UsedLastRow, ws.UsedFirstCol, ws.UsedLastCol) == (2, 2, 1, 1)


def test_enumerate_and_resize(ctrl):
    ctrl.Worksheets.Count = 3
    for i, ws in enumerate(ctrl.Worksheets):
        ws.Name = "S%d" % i
    assert [ws.Name for ws in ctrl.Worksheets] == ["S0", "S1", "S2"]
    with pytest.raises(qvorn.AutomationError) as info:
        ctrl.Worksheets.Count = -1
    assert info.value.hresult == qvorn.E_INVALIDARG
    assert ctrl.Worksheets.Count == 3


def test_references_after_changes(ctrl):
    ctrl.Worksheets.Count = 1
    ws = ctrl.Worksheets(0)
    cell = qvorn.CreateObject("Qvorn.Cell")
    ws.Cells.Add(cell)
    stored = ws.Cells(0, 0)
    ctrl.Worksheets.Clear()
    ws.Name = "detached"  # still a working object
    assert ws.Name == "detached"
    assert stored.FormatIndex == 15
    ws.Cells.Clear()
    with pytest.raises(qvorn.AutomationError) as info:
        stored.FormatIndex
    assert info.value.hresult == qvorn.CO_E_OBJNOTCONNECTED


def test_read_with_and_without_a_name(tmp_path):
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    assert ctrl.Read(str(tmp_path / "missing.xls")) is False
    assert ctrl.FileName == str(tmp_path / "missing.xls")
    assert ctrl.Read() is False  # no provider: the choice is cancelled
    asked = []

    def provider(title, for_write):
        asked.append((title, for_write))
        return None

    qvorn.set_file_name_provider(ctrl, provider)
    assert ctrl.Read(qvorn.Missing) is False
    assert asked == [("读 Microsoft Excel 文件", False)]
    qvorn.set_file_name_provider(ctrl, None)
