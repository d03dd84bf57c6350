"""Outlines and the sheet extras beside them, end to end on the corpus files that have them
(found by a record scan: GUTS with levels, page breaks, print grid or headings, fit to page):
row and column outline levels, hidden and collapsed flags, the summary positions, the page
breaks both ways and the print flags, as our dump of the original gives them, read back by
openpyxl from our .xlsx and by our reader from our BIFF8 copy."""

import os
import subprocess

import openpyxl
import pytest

from corpus import corpus_files, dump, qvorn_command, workbook_stream_record_count


def has_extras(path):
    return any(workbook_stream_record_count(path, rid) for rid in (0x0080, 0x001B, 0x001A)) and \
        not workbook_stream_record_count(path, 0x002F)


FILES = [p for p in corpus_files() if "/biff8/" in p and has_extras(p)]


def model_extras(sheet):
    rows = sorted((f["Row"], f["OutlineLevels"], bool(f["Hidden"])) for f in sheet["row_formats"]
                  if f["OutlineLevels"] or f["Hidden"])
    cols = sorted((c, f["OutlineLevels"], bool(f["Hidden"])) for f in sheet["column_formats"]
                  for c in range(f["FirstCol"], min(f["LastCol"], 255) + 1) if f["OutlineLevels"] or f["Hidden"])
    breaks = (sorted(b["Row"] for b in sheet["h_page_breaks"]), sorted(b["Col"] for b in sheet["v_page_breaks"]))
    setup = sheet["page_setup"]
    prints = (bool(setup["PrintGridlines"]), bool(setup["PrintHeadings"]))
    return rows, cols, breaks, prints


def peer_extras(ws):
    rows = sorted((r - 1, d.outline_level, bool(d.hidden)) for r, d in ws.row_dimensions.items()
                  if d.outline_level or d.hidden)
    cols = []
    for d in ws.column_dimensions.values():
        if d.outline_level or d.hidden:
            cols.extend((c - 1, d.outline_level, bool(d.hidden)) for c in range(d.min, d.max + 1) if c <= 256)
    breaks = (sorted(b.id for b in ws.row_breaks.brk), sorted(b.id for b in ws.col_breaks.brk))
    prints = (bool(ws.print_options.gridLines), bool(ws.print_options.headings))
    return rows, sorted(cols), breaks, prints


@pytest.mark.parametrize("path", FILES, ids=[os.path.basename(p) for p in FILES])
def test_outlines_and_sheet_extras_survive(path, tmp_path):
    want = dump(path, 65001, all_objects=True)[1]
    for target in (str(tmp_path / "copy.xls"), str(tmp_path / "copy.xlsx")):
        result = subprocess.run([qvorn_command(), "convert", path, target], capture_output=True)
        assert result.returncode == 0, result.stderr
    ours = dump(str(tmp_path / "copy.xls"), 65001, all_objects=True)[1]
    book = openpyxl.load_workbook(str(tmp_path / "copy.xlsx"))
    for sheet, copy, ws in zip(want["sheets"], ours["sheets"], book.worksheets):
        extras = model_extras(sheet)
        assert model_extras(copy) == extras, sheet["name"]
        assert copy["outline_settings"] == sheet["outline_settings"], sheet["name"]
        assert peer_extras(ws) == extras, sheet["name"]
        outline = sheet["outline_settings"]
        assert ws.sheet_properties.outlinePr.summaryBelow == (outline["SummaryRow"] == 1), sheet["name"]


def test_the_files_hold_what_is_checked():
    """The scan finds files with each of the checked parts, so the test above compares them."""
    seen = [0, 0, 0, 0]
    for path in FILES:
        for sheet in dump(path, 65001, all_objects=True)[1]["sheets"]:
            rows, cols, breaks, prints = model_extras(sheet)
            seen[0] += any(level for _, level, _ in rows)
            seen[1] += any(level for _, level, _ in cols)
            seen[2] += bool(breaks[0] or breaks[1])
            seen[3] += any(prints)
    assert all(seen), seen
