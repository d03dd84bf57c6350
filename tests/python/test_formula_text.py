"""Formula texts through the Python module: a cell's Formula and FormulaR1C1, and the
refused put. The texts of the whole corpus against LibreOffice and Gnumeric, cell by
cell, are in test_formula_oracle.py."""

import pytest

from corpus import corpus_files


def test_python_sees_a_cells_formula():
    import qvorn
    path = [p for p in corpus_files() if p.endswith("deb-astap__1476_areas.xls")][0]
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    assert ctrl.Read(path) is True
    cells = ctrl.Worksheets(0).Cells
    cell = cells.Item(6, 4)
    assert cell.Formula == "=E6-stepsizeX/2"
    assert cell.FormulaR1C1 == "=R[-1]C-stepsizeX/2"
    assert cells.Item(3, 3).Formula == "=90/17.5"
    # A BIFF4 sheet keeps BIFF4 tokens: a new (BIFF8) formula cannot join them.
    with pytest.raises(qvorn.AutomationError) as info:
        cell.Formula = "=1"
    assert info.value.hresult == qvorn.E_INVALIDARG and "earlier file version" in str(info.value)
    assert cell.Formula == "=E6-stepsizeX/2" and cell.Value == pytest.approx(87.42857142857143)
    label = [(r, c) for r in range(50) for c in range(20) if cells.Item(r, c) is not None
             and cells.Item(r, c).Type == 4]
    assert label and cells.Item(*label[0]).Formula == ""


def test_python_puts_a_cells_formula():
    import qvorn
    path = [p for p in corpus_files() if p.endswith("deb-python3-xlrd__namesdemo.xls")][0]
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    assert ctrl.Read(path) is True
    cell = ctrl.Worksheets(0).Cells.Item(11, 0)
    cell.Formula = "=SUM(Profit)+'Seamus O''Reilly'!A1"
    assert cell.Formula == "=SUM(Profit)+'Seamus O''Reilly'!A1"
    assert cell.FormulaR1C1 == "=SUM(Profit)+'Seamus O''Reilly'!R[-11]C"
    with pytest.raises(qvorn.AutomationError) as info:
        cell.Formula = "=SUM(Profit"
    assert info.value.hresult == qvorn.E_INVALIDARG and "closing parenthesis" in str(info.value)
    assert cell.Formula == "=SUM(Profit)+'Seamus O''Reilly'!A1"
