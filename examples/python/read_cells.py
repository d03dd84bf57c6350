#!/usr/bin/python3
"""Reads a workbook of any BIFF version and prints its sheets and cells.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/read_cells.py FILE.xls
"""

import sys

import qvorn

STRING_KINDS = (4, 8)  # text, and the text result of a formula


def main(path):
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    if not ctrl.Read(path):
        raise SystemExit("cannot read " + path)
    for ws in ctrl.Worksheets:
        ws.CalcDimensions()
        print("sheet %r, rows %d-%d" % (ws.Name, ws.UsedFirstRow, ws.UsedLastRow))
        for row in range(ws.UsedFirstRow, ws.UsedLastRow + 1):
            values = []
            for col in range(ws.UsedFirstCol, ws.UsedLastCol + 1):
                cell = ws.Cells(row, col)
                if cell is None:
                    values.append("")
                elif cell.Type in STRING_KINDS:
                    values.append(ctrl.GetSSTString(cell.Value))
                else:
                    values.append(str(cell.Value))
            print("  " + " | ".join(values))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    main(sys.argv[1])
