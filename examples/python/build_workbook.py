#!/usr/bin/python3
"""Builds a small sales workbook from nothing — fonts, cell formats, number formats,
merged cells, a hyperlink, a frozen header — and writes it as .xls.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/build_workbook.py OUT.xls
"""

import sys

import qvorn


def build(path):
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    ctrl.InitContent()  # the default fonts, formats and styles a new workbook needs

    # A bold font and a cell format that uses it, with a solid fill and a bottom border.
    bold = qvorn.CreateObject("Qvorn.XFont")
    bold.Name, bold.Size, bold.Style = "Arial", 11, 1  # Style bit 0: bold
    bold_index = ctrl.XFonts.Add(bold)
    header = qvorn.CreateObject("Qvorn.CellFormat")
    header.FontIndex = bold_index
    header.HorizAlignment = 2  # centre
    header.Interior.Pattern = 1  # solid
    header.Interior.ColorIndex = 22  # silver in the default palette
    header.Borders.Item(3).LineStyle = 1  # a thin bottom edge
    header_format = ctrl.CellFormats.Add(header)

    money = qvorn.CreateObject("Qvorn.CellFormat")
    money.NumberFormatIndex = ctrl.NumberFormats.Add("#,##0.00")
    money_format = ctrl.CellFormats.Add(money)

    sheet = qvorn.CreateObject("Qvorn.Worksheet")
    sheet.Name = "Sales"
    ctrl.Worksheets.Add(sheet)
    ws = ctrl.Worksheets("Sales")

    def put(row, col, kind, value, fmt=15):
        cell = qvorn.CreateObject("Qvorn.Cell")
        cell.Row, cell.Col, cell.Type, cell.FormatIndex = row, col, kind, fmt
        if kind == 4:  # text lives in the shared strings; the cell holds its index
            value = qvorn.Variant(qvorn.VT_UI4, ctrl.AddSSTString(value))
        cell.Value = value
        ws.Cells.Add(cell)

    put(0, 0, 4, "Quarterly sales", header_format)
    merge = qvorn.CreateObject("Qvorn.MergedCell")
    merge.FirstRow, merge.LastRow, merge.FirstCol, merge.LastCol = 0, 0, 0, 2
    ws.MergedCells.Add(merge)
    for col, title in enumerate(["Region", "Units", "Revenue"]):
        put(1, col, 4, title, header_format)
    rows = [("North", 1200, 15990.5), ("South", 870, 11023.25), ("东部", 1530, 20440.0)]
    for row, (region, units, revenue) in enumerate(rows, start=2):
        put(row, 0, 4, region)
        put(row, 1, 3, float(units))
        put(row, 2, 3, revenue, money_format)

    ws.WorksheetWindow.Pane.Type = 1  # frozen panes
    ws.WorksheetWindow.Pane.FrozenRows = 2
    ws.WorksheetWindow.Pane.ScrollRow = 2
    ws.PageSetup.CenterHeader = "Sales report"

    if not ctrl.Write(path):
        raise SystemExit("cannot write " + path)
    return ctrl


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    build(sys.argv[1])
    print("wrote", sys.argv[1])
