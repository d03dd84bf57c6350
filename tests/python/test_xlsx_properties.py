"""Rich corpus files converted to .xlsx, checked property by property with openpyxl
against `qvorn dump --all` of the original: fonts, fills, borders (their colours as
rgb or theme with their tint where the file gives them beside the palette), number formats and
alignment of every cell, column widths, row heights, merged ranges, frozen panes,
hyperlinks and comments."""

import json
import os

import pytest
from openpyxl import load_workbook
from openpyxl.styles.borders import Side
from openpyxl.utils import get_column_letter

from corpus import run_qvorn

RICH = ["poi__FormulaEvalTestData.xls", "poi__33082.xls", "poi__29982.xls", "poi__47847.xls", "poi__44958.xls",
        "rubyspreadsheet__test_comment.xls", "poi__StringContinueRecords.xls", "poi__54016.xls"]
PATTERNS = ["none", "solid", "mediumGray", "darkGray", "lightGray", "darkHorizontal", "darkVertical", "darkDown",
            "darkUp", "darkGrid", "darkTrellis", "lightHorizontal", "lightVertical", "lightDown", "lightUp",
            "lightGrid", "lightTrellis", "gray125", "gray0625"]
LINES = [None, "thin", "medium", "dashed", "dotted", "thick", "double", "hair", "mediumDashed", "dashDot",
         "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"]
HORIZONTAL = [None, "left", "center", "right", "fill", "justify", "centerContinuous", "distributed"]
VERTICAL = ["top", "center", None, "justify", "distributed"]
UNDERLINE = {0: None, 1: "single", 2: "double", 0x21: "singleAccounting", 0x22: "doubleAccounting"}
FIXED_BUILT_INS = set(range(0, 5)) | set(range(9, 23)) | set(range(37, 41)) | set(range(45, 50))


@pytest.fixture(scope="module", params=RICH)
def pair(request, tmp_path_factory):
    original = os.path.join(os.environ["QVORN_CORPUS"], "biff8", request.param)
    package = str(tmp_path_factory.mktemp("rich") / "book.xlsx")
    result = run_qvorn(["convert", original, package], 65001)
    assert result.returncode == 0, result.stderr
    dumped = run_qvorn(["dump", "--all", original], 65001)
    assert dumped.returncode == 0
    return json.loads(dumped.stdout.decode("utf-8")), load_workbook(package)


def indexed(color):
    return color.indexed if color is not None and color.type == "indexed" else None


def peer_exact(color):
    """An rgb or theme colour as the dump spells a colour beside the palette."""
    if color is None or color.type not in ("rgb", "theme"):
        return None
    text = "rgb %s" % color.rgb if color.type == "rgb" else "theme %d" % color.theme
    return (text, round(color.tint or 0, 9))


def model_exact(text):
    if not text:
        return None
    parts = text.split(" tint ")
    return (parts[0], round(float(parts[1]) if len(parts) > 1 else 0, 9))


def model_color(exact, index, none=None):
    """The colour our .xlsx gives: the one beside the palette where the model has it."""
    return ("exact", model_exact(exact)) if exact else ("indexed", None if index == none else index)


def peer_colour(color, exact):
    return ("exact", peer_exact(color)) if exact else ("indexed", indexed(color))


def same_colour(peer, exact, index, peer_colors_only, none=None):
    """openpyxl's colour against the model's: its exact colour where it has one, else its
    palette index; with `peer_colors_only` (a package someone else wrote) only a colour the
    package gives as an index is compared, with the model's index."""
    if peer_colors_only:
        if peer is None or peer.type != "indexed":
            return True
        return indexed(peer) == (None if index == none else index)
    return peer_colour(peer, exact) == model_color(exact, index, none)


def cell_format_problems(model, book, peer_colors_only=False):
    """The cells whose font, fill, borders, number format or alignment in openpyxl's
    reading of `book` differ from the model dump's, a line each."""
    problems = []
    for sheet, ours in zip(book.worksheets, model["sheets"]):
        # openpyxl gives the cells of a merged range the look of its edge, not their own.
        merged = {(r - 1, c - 1) for m in sheet.merged_cells.ranges
                  for r in range(m.min_row, m.max_row + 1) for c in range(m.min_col, m.max_col + 1)}
        for r, c, kind, _, fmt, *_ in ours["cells"]:
            if (r, c) in merged:
                continue
            xf = model["cell_formats"][fmt]
            cell = sheet.cell(r + 1, c + 1)
            where = "%s!%s%d" % (ours["name"], get_column_letter(c + 1), r + 1)
            font = model["fonts"][xf["FontIndex"]]
            got = (cell.font.name, cell.font.sz, bool(cell.font.b), bool(cell.font.i), bool(cell.font.strike),
                   cell.font.u)
            want = (font["Name"], font["Size"], bool(font["Style"] & 1), bool(font["Style"] & 2),
                    bool(font["Style"] & 8), UNDERLINE.get(font["Underline"]))
            if got != want or not same_colour(cell.font.color, font.get("ExactColor"), font["ColorIndex"],
                                              peer_colors_only, 0x7FFF):
                if font.get("ExactColor") and not peer_colors_only:
                    got = got + (peer_colour(cell.font.color, font.get("ExactColor")),)
                    want = want + (model_color(font.get("ExactColor"), font["ColorIndex"], 0x7FFF),)
                else:
                    got = got + (indexed(cell.font.color),)
                    want = want + (None if font["ColorIndex"] == 0x7FFF else font["ColorIndex"],)
                problems.append("%s font %r, model %r" % (where, got, want))
            exact = xf.get("ExactColors") or [""] * 8
            interior = xf["Interior"]
            fill = cell.fill
            want_fill = PATTERNS[interior["Pattern"]] if interior["Pattern"] else None
            if fill.patternType != want_fill or (want_fill not in (None, "gray125") and
                                                 not same_colour(fill.fgColor, exact[6], interior["PatternColorIndex"],
                                                                 peer_colors_only)):
                problems.append("%s fill %r %r, model %r" % (where, fill.patternType, indexed(fill.fgColor), interior))
            for side, line, line_exact in zip(("left", "top", "right", "bottom"), xf["Borders"][:4], exact):
                got_side = getattr(cell.border, side) or Side()
                if got_side.style != LINES[line["LineStyle"]] or (
                        line["LineStyle"] and not same_colour(got_side.color, line_exact, line["ColorIndex"],
                                                              peer_colors_only)):
                    problems.append("%s border %s %r, model %r" % (where, side, got_side.style, line))
            code = model["number_formats"][xf["NumberFormatIndex"]] if xf["NumberFormatIndex"] < len(model["number_formats"]) else ""
            if xf["NumberFormatIndex"] not in FIXED_BUILT_INS and code and cell.number_format != code:
                problems.append("%s number format %r, model %r" % (where, cell.number_format, code))
            align = cell.alignment
            # A package may spell out the defaults, general and bottom.
            got_align = (None if align.horizontal == "general" else align.horizontal,
                         None if align.vertical == "bottom" else align.vertical, bool(align.wrap_text), align.indent,
                         align.text_rotation)
            want_align = (HORIZONTAL[xf["HorizAlignment"]], VERTICAL[xf["VertAlignment"]], bool(xf["TextControl"] & 1),
                          xf["TextIndent"], xf["TextRotationAngle"])
            if got_align != want_align:
                problems.append("%s alignment %r, model %r" % (where, got_align, want_align))
    return problems


def test_cell_formats(pair):
    problems = cell_format_problems(*pair)
    assert not problems, "\n".join(problems[:20])


def layout_problems(model, book):
    """Column widths, row heights, merged ranges, frozen panes, hyperlinks and comments
    in openpyxl's reading of `book` that differ from the model dump's, a line each."""
    problems = []
    for sheet, ours in zip(book.worksheets, model["sheets"]):
        name = ours["name"]
        seen = set()
        for col in ours["column_formats"]:
            for c in range(col["FirstCol"], min(col["LastCol"], 255) + 1):
                if c in seen:
                    continue  # the first format of a column decides
                seen.add(c)
                # openpyxl keeps a run of columns under its first column's letter.
                got = next((d for d in sheet.column_dimensions.values() if d.min <= c + 1 <= d.max), None)
                if got is None:
                    problems.append("%s column %d: no width, model %r" % (name, c, col))
                    continue
                if abs(got.width - col["Width"]) > 1e-9 or bool(got.hidden) != bool(col["Hidden"]):
                    problems.append("%s column %d: %r %r, model %r" % (name, c, got.width, got.hidden, col))
        rows = set()
        for row in ours["row_formats"]:
            if row["Row"] in rows:
                continue
            rows.add(row["Row"])
            got = sheet.row_dimensions[row["Row"] + 1]
            # A row without a height of its own has the sheet's.
            height = ours["properties"]["StandardRowHeight"] if got.height is None else got.height
            if height != row["Height"] or bool(got.hidden) != bool(row["Hidden"]):
                problems.append("%s row %d: %r %r, model %r" % (name, row["Row"], got.height, got.hidden, row))
        merges = {str(m) for m in sheet.merged_cells.ranges}
        want = set()
        for m in ours["merged_cells"]:
            if (m["FirstRow"], m["FirstCol"]) != (m["LastRow"], m["LastCol"]):
                want.add("%s%d:%s%d" % (get_column_letter(m["FirstCol"] + 1), m["FirstRow"] + 1,
                                        get_column_letter(m["LastCol"] + 1), m["LastRow"] + 1))
        if merges != want:
            problems.append("%s merges %r, model %r" % (name, sorted(merges), sorted(want)))
        pane = ours["worksheet_window"]["Pane"]
        if pane["Type"] == 1 and (pane["FrozenRows"] or pane["FrozenColumns"]):
            want_freeze = "%s%d" % (get_column_letter(max(pane["FrozenColumns"], pane["ScrollColumn"]) + 1),
                                    max(pane["FrozenRows"], pane["ScrollRow"]) + 1)
            if sheet.freeze_panes != want_freeze:
                problems.append("%s freeze %r, model %r" % (name, sheet.freeze_panes, pane))
        for link in ours["hyperlinks"]:
            got = sheet.cell(link["FirstRow"] + 1, link["FirstCol"] + 1).hyperlink
            if link["Type"] == 4:
                ok = got is not None and got.location == link["SubAddress"]
            else:
                ok = got is not None and got.target == link["Address"] and (got.location or "") == link["SubAddress"]
            if not ok:
                problems.append("%s hyperlink %r, model %r" % (name, got and (got.target, got.location), link))
        for note in ours["comments"]:
            got = sheet.cell(note["Row"] + 1, note["Col"] + 1).comment
            if got is None or got.text != note["Text"]:
                problems.append("%s comment %r, model %r" % (name, got and got.text, note))
    return problems


def test_sheet_layout(pair):
    problems = layout_problems(*pair)
    assert not problems, "\n".join(problems[:20])
