"""Every corpus file that xlrd opens with formatting_info=True, read by qvorn against what
xlrd reads from it: fonts, cell formats, number format strings, merged ranges, column
widths and row heights, and for BIFF8 the hyperlinks and comments. The comments and
hyperlinks xlrd cannot show (those of BIFF2 to BIFF7, and of files xlrd cannot open) are
compared with LibreOffice's reading instead."""

import json
import os
import re
import shutil
import struct
import subprocess
import xml.etree.ElementTree as ElementTree
import zipfile

import olefile
import pytest
import xlrd

from corpus import ansi_code_page_for, corpus_files, run_qvorn

FILES = corpus_files()


def dump_all(path, code_page):
    result = run_qvorn(["dump", "--all", path], code_page)
    assert result.returncode == 0, result.stderr.decode("utf-8", "replace")
    return json.loads(result.stdout.decode("utf-8"))


def open_formatted(path):
    try:
        return xlrd.open_workbook(path, formatting_info=True, logfile=open(os.devnull, "w"))
    except Exception:
        return None


# --- fonts ---

def font_problems(book, ours):
    problems = []
    fonts = ours["fonts"]
    # A file with four fonts gets the copy at position 4 all the same.
    expected = len(book.font_list) + (1 if len(book.font_list) == 4 else 0)
    if len(fonts) != expected:
        problems.append("fonts: %d, xlrd has %d" % (len(fonts), len(book.font_list)))
    for index, font in enumerate(book.font_list):
        if index == 4 or index >= len(fonts):
            continue  # xlrd's placeholder; ours copies font 3 there
        mine = fonts[index]
        theirs = {
            "Name": font.name,
            "Size": font.height / 20,  # points, fractions kept
            # From BIFF5 on, bold is a weight of 700 or more, whatever the bold flag says.
            "bold": int(font.weight >= 700) if book.biff_version >= 50 else font.bold,
            "italic": font.italic,
            "struck": font.struck_out,
            "Underline": font.underline_type,
            "ColorIndex": font.colour_index,
            "CharSet": font.character_set,
        }
        got = {
            "Name": mine["Name"],
            "Size": mine["Size"],
            "bold": int(bool(mine["Style"] & 1)),
            "italic": int(bool(mine["Style"] & 2)),
            "struck": int(bool(mine["Style"] & 8)),
            "Underline": mine["Underline"],
            "ColorIndex": mine["ColorIndex"],
            "CharSet": mine["CharSet"],
        }
        for key in theirs:
            if got[key] != theirs[key]:
                problems.append("font %d %s: %r, xlrd %r" % (index, key, got[key], theirs[key]))
    return problems


# --- cell formats ---

BORDER_LINES = ["left", "top", "right", "bottom"]


def xf_fields(xf):
    a, b, g, p = xf.alignment, xf.border, xf.background, xf.protection
    fields = {
        "FontIndex": xf.font_index,
        "NumberFormatIndex": xf.format_key,
        "Type": xf.is_style,
        "HorizAlignment": a.hor_align,
        "VertAlignment": a.vert_align,
        "TextRotationAngle": a.rotation,
        "TextIndent": a.indent_level,
        # Shrink to fit wins over wrapping.
        "TextControl": (2 if a.shrink_to_fit else 0) | (1 if a.text_wrapped else 0),
        "locked": p.cell_locked,
        "hidden": p.formula_hidden,
        "Pattern": g.fill_pattern,
        "PatternColorIndex": g.pattern_colour_index,
        "ColorIndex": g.background_colour_index,
    }
    for line in BORDER_LINES:
        fields[line + " style"] = getattr(b, line + "_line_style")
        fields[line + " colour"] = getattr(b, line + "_colour_index")
    return fields


def our_xf_fields(x):
    fields = {
        "FontIndex": x["FontIndex"],
        "NumberFormatIndex": x["NumberFormatIndex"],
        "Type": x["Type"],
        "HorizAlignment": x["HorizAlignment"],
        "VertAlignment": x["VertAlignment"],
        "TextRotationAngle": x["TextRotationAngle"],
        "TextIndent": x["TextIndent"],
        "TextControl": x["TextControl"],
        "locked": x["CellProtection"] & 1,
        "hidden": (x["CellProtection"] >> 1) & 1,
        "Pattern": x["Interior"]["Pattern"],
        "PatternColorIndex": x["Interior"]["PatternColorIndex"],
        "ColorIndex": x["Interior"]["ColorIndex"],
    }
    for position, line in zip((0, 1, 2, 3), BORDER_LINES):
        fields[line + " style"] = x["Borders"][position]["LineStyle"]
        fields[line + " colour"] = x["Borders"][position]["ColorIndex"]
    return fields


def cell_format_problems(book, ours):
    problems = []
    formats = ours["cell_formats"]
    if len(formats) != len(book.xf_list):
        problems.append("cell formats: %d, xlrd has %d" % (len(formats), len(book.xf_list)))
    for index, (xf, mine) in enumerate(zip(book.xf_list, formats)):
        theirs, got = xf_fields(xf), our_xf_fields(mine)
        if book.biff_version < 30:
            # BIFF2 has no fill colours: a cell format keeps the model's own (64 and 65,
            # and 64 for both when shaded); xlrd makes up black and white.
            for key in ("PatternColorIndex", "ColorIndex"):
                del theirs[key]
        for key in theirs:
            if got[key] != theirs[key]:
                problems.append("cell format %d %s: %r, xlrd %r" % (index, key, got[key], theirs[key]))
    return problems


# --- number formats ---

def number_format_problems(book, ours):
    problems = []
    strings = ours["number_formats"]
    for record in book.format_list:
        got = strings[record.format_key] if record.format_key < len(strings) else None
        if got != record.format_str:
            problems.append("number format %d: %r, xlrd %r" % (record.format_key, got, record.format_str))
    return problems


# --- sheets ---

def merged_problems(name, sheet, mine):
    ours = sorted((m["FirstRow"], m["LastRow"] + 1, m["FirstCol"], m["LastCol"] + 1) for m in mine["merged_cells"])
    theirs = sorted(tuple(m) for m in sheet.merged_cells)
    return [] if ours == theirs else ["%s merged ranges: %s, xlrd %s" % (name, ours[:5], theirs[:5])]


def column_problems(name, sheet, mine):
    # xlrd keeps, for each column, the last COLINFO record that covers it.
    ours = {}
    for run in mine["column_formats"]:
        for col in range(run["FirstCol"], min(run["LastCol"], 255) + 1):
            ours[col] = (round(run["Width"] * 256), run["Hidden"], run["OutlineLevels"])
    theirs = {col: (info.width, info.hidden, info.outline_level) for col, info in sheet.colinfo_map.items()}
    problems = []
    for col in sorted(set(ours) | set(theirs)):
        if ours.get(col) != theirs.get(col):
            problems.append("%s column %d: %s, xlrd %s" % (name, col, ours.get(col), theirs.get(col)))
    return problems


def row_problems(name, sheet, mine):
    # Heights are the twips in points in every version. BIFF2 rows have no hidden flag or level.
    biff2 = sheet.book.biff_version < 30
    ours = {}
    for row in mine["row_formats"]:
        ours[row["Row"]] = (row["Height"],) if biff2 else (row["Height"], row["Hidden"], row["OutlineLevels"])
    theirs = {}
    for rowx, info in sheet.rowinfo_map.items():
        height = info.height / 20
        theirs[rowx] = (height,) if biff2 else (height, info.hidden, info.outline_level)
    problems = []
    for row in sorted(set(ours) | set(theirs)):
        a, b = ours.get(row), theirs.get(row)
        if a is None or b is None or abs(a[0] - b[0]) > 1e-9 or a[1:] != b[1:]:
            problems.append("%s row %d: %s, xlrd %s" % (name, row, a, b))
    return problems


# xlrd names the moniker; a URL moniker without the absolute flag is a (relative) file.
XLRD_LINK_TYPES = {"url": (1, 2), "local file": (2,), "unc": (3,), "workbook": (4,)}


def xlrd_text(value):
    """xlrd leaves a file moniker's 8-bit path as bytes."""
    if isinstance(value, bytes):
        value = value.decode("cp1252")
    return (value or "").rstrip("\0")


def hyperlink_problems(name, sheet, mine):
    problems = []
    ours = mine["hyperlinks"]
    theirs = sheet.hyperlink_list
    if len(ours) != len(theirs):
        return ["%s hyperlinks: %d, xlrd %d" % (name, len(ours), len(theirs))]
    for link, h in zip(ours, theirs):
        where = (link["FirstRow"], link["LastRow"], link["FirstCol"], link["LastCol"])
        expected = {
            "range": (h.frowx, h.lrowx, h.fcolx, h.lcolx),
            "Address": xlrd_text(h.url_or_path),
            "SubAddress": xlrd_text(h.textmark),
            "TextToDisplay": xlrd_text(h.desc),
            "TargetFrame": xlrd_text(h.target),
            "ScreenTip": xlrd_text(h.quicktip),
        }
        got = {key: link.get(key) for key in expected}
        got["range"] = where
        for key in expected:
            if got[key] != expected[key]:
                problems.append("%s hyperlink %s %s: %r, xlrd %r" % (name, where, key, got[key], expected[key]))
        if link["Type"] not in XLRD_LINK_TYPES.get(h.type, ()):
            problems.append("%s hyperlink %s Type %d, xlrd %r" % (name, where, link["Type"], h.type))
    return problems


def comment_problems(name, sheet, mine):
    ours = sorted((c["Row"], c["Col"], c["Text"]) for c in mine["comments"])
    theirs = sorted((r, c, note.text) for (r, c), note in sheet.cell_note_map.items())
    return [] if ours == theirs else ["%s comments: %s, xlrd %s" % (name, ours[:3], theirs[:3])]


def sheet_problems(book, document):
    problems = []
    old = book.biff_version < 50
    unused = list(range(len(document["sheets"])))
    for sheet in book.sheets():
        match = next((i for i in unused if old or document["sheets"][i]["name"] == sheet.name), None)
        if match is None:
            problems.append("sheet %r is missing" % sheet.name)
            continue
        unused.remove(match)
        mine = document["sheets"][match]
        name = sheet.name
        problems += merged_problems(name, sheet, mine)
        problems += column_problems(name, sheet, mine)
        problems += row_problems(name, sheet, mine)
        if book.biff_version >= 80:
            problems += hyperlink_problems(name, sheet, mine)
            problems += comment_problems(name, sheet, mine)
    return problems


COMPARISONS = [font_problems, cell_format_problems, number_format_problems]

# Differences the reading rules require: by file, the reason and the pattern every
# difference of that file matches. Any other difference fails the test.
KNOWN_DIFFERENCES = {
    "edr__Test_git_issue_368_formats.xls": (
        "a BIFF2 file without XF records has no cell formats; xlrd makes them up from the cells",
        r"cell formats: 0, xlrd has \d+"),
    "edr__Test_git_issue_368_label_xf.xls": (
        "a FORMAT record of the BIFF4 layout in a BIFF2 file is read with the BIFF2 layout; its text is one "
        "zero character, and a text ends at its first zero character",
        r"number format \d+: '', xlrd '\\x00'"),
    "edr__Test_git_issue_375_ixfe_rowmap.xls": (
        "as edr__Test_git_issue_368_label_xf.xls", r"number format \d+: '', xlrd '\\x00'"),
    "sheetjs__crlf-CRLFX5_2.XLS": (
        "column widths come from COLINFO records only; BIFF2's COLWIDTH record is not read",
        r"Sheet 1 column \d+: None, xlrd .*"),
    "freexl__simple2003_4WB.xlw": (
        "each sheet of a BIFF4 workbook brings its own fonts and cell formats, all appended to the "
        "workbook's lists; xlrd keeps the last sheet's", r"(fonts|cell formats): \d+, xlrd has \d+"),
    "xlrd__biff4_no_format_no_window2.xls": (
        "without FORMAT records a cell format keeps the number format index its XF names; xlrd makes it 0",
        r"cell format \d+ NumberFormatIndex: \d+, xlrd 0"),
    "sheetjs__hyperlink_stress_test_2011.xls": (
        "a file moniker whose extension is not the UTF-16 path (Excel 2011 for the Mac writes an 8-bit "
        "path of its own under key 4) keeps its 8-bit path; xlrd decodes those bytes as UTF-16",
        r"Sheet1 hyperlink \(5, 5, 0, 0\) Address: " + re.escape(repr("..\\..\\sheetjs\\Documents\\Test.xlsx")) + ", xlrd .*"),
}


def check_known(name, problems):
    if name not in KNOWN_DIFFERENCES:
        assert not problems, "\n".join(problems[:30])
        return
    reason, pattern = KNOWN_DIFFERENCES[name]
    assert problems, "listed as different but now matches: " + reason
    unexplained = [p for p in problems if not re.fullmatch(pattern, p)]
    assert not unexplained, "\n".join(unexplained[:30])


@pytest.mark.parametrize("path", FILES, ids=[os.path.relpath(f, os.path.dirname(os.path.dirname(f))) for f in FILES])
def test_formatting_matches_xlrd(path):
    book = open_formatted(path)
    if book is None:
        return
    document = dump_all(path, ansi_code_page_for(book))
    problems = []
    for compare in COMPARISONS:
        problems += compare(book, document)
    problems += sheet_problems(book, document)
    check_known(os.path.basename(path), problems)


# --- LibreOffice: the comments and hyperlinks xlrd cannot show ---

NOTE, HLINK = 0x001C, 0x01B8


def workbook_streams(path):
    """The record streams of a file: the whole file for BIFF2 to BIFF4, else every stream
    named Book or Workbook."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
        return [data]
    try:
        with olefile.OleFileIO(data) as ole:
            names = [e for e in ole.listdir() if len(e) == 1 and e[0].lower() in ("book", "workbook")]
            return [ole.openstream(e).read() for e in names]
    except Exception:
        return []


def record_ids(stream):
    ids, at = set(), 0
    while at + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, at)
        ids.add(rid)
        at += 4 + length
    return ids


def needs_second_opinion(path):
    if not any(record_ids(s) & {NOTE, HLINK} for s in workbook_streams(path)):
        return False
    book = open_formatted(path)
    return book is None or book.biff_version < 80  # else xlrd showed them


SECOND_OPINION = [f for f in FILES if needs_second_opinion(f)]

ODF = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
}


def odf(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (ODF[prefix], local)


def paragraph_text(element):
    """A text:p as plain text: spaces, tabs and line breaks spelled out."""
    parts = [element.text or ""]
    for child in element:
        if child.tag == odf("text:s"):
            parts.append(" " * int(child.get(odf("text:c"), "1")))
        elif child.tag == odf("text:tab"):
            parts.append("\t")
        elif child.tag == odf("text:line-break"):
            parts.append("\n")
        else:
            parts.append(paragraph_text(child))
        parts.append(child.tail or "")
    return "".join(parts)


def ods_sheet_objects(path):
    """For each table of a LibreOffice document: its comments {(row, col): text} and the
    cells holding a hyperlink."""
    with zipfile.ZipFile(path) as archive:
        root = ElementTree.fromstring(archive.read("content.xml"))
    sheets = []
    for table in root.iter(odf("table:table")):
        comments, links, row = {}, set(), 0
        for row_element in table.iter(odf("table:table-row")):
            rows = int(row_element.get(odf("table:number-rows-repeated"), "1"))
            col = 0
            for cell in row_element:
                cols = int(cell.get(odf("table:number-columns-repeated"), "1"))
                note = cell.find(odf("office:annotation"))
                if note is not None:
                    texts = [paragraph_text(p) for p in note.findall(odf("text:p"))]
                    comments[(row, col)] = "\n".join(texts).rstrip("\n")
                if cell.find(".//" + odf("text:a")) is not None:
                    links.add((row, col))
                col += cols
            row += rows
        sheets.append((table.get(odf("table:name")), comments, links))
    return sheets


@pytest.fixture(scope="module")
def libreoffice_documents(tmp_path_factory):
    assert SECOND_OPINION, "no corpus file has comments or hyperlinks that xlrd cannot show"
    soffice = shutil.which("soffice")
    assert soffice, "LibreOffice (soffice) is needed for the second opinion"
    out = tmp_path_factory.mktemp("libreoffice")
    profile = (out / "profile").as_uri()
    subprocess.run([soffice, "--headless", "-env:UserInstallation=" + profile, "--convert-to", "ods",
                    "--outdir", str(out)] + SECOND_OPINION, capture_output=True, timeout=600, check=True)
    return out


def lines(text):
    """Line breaks as LibreOffice's paragraphs give them; its document has no empty
    paragraph for a line break at the very end."""
    return "\n".join(re.split(r"\r\n|\r|\n", text)).rstrip("\n")


@pytest.mark.parametrize("path", SECOND_OPINION, ids=[os.path.basename(f) for f in SECOND_OPINION])
def test_comments_and_hyperlinks_match_libreoffice(path, libreoffice_documents):
    converted = libreoffice_documents / (os.path.splitext(os.path.basename(path))[0] + ".ods")
    assert converted.exists(), "LibreOffice did not convert " + path
    theirs = ods_sheet_objects(converted)
    document = dump_all(path, 1252)  # these files' 8-bit text is Western European
    ours = [s for s in document["sheets"] if s["name"] in {name for name, _, _ in theirs}] or document["sheets"]
    problems = []
    for (name, comments, links), mine in zip(theirs, ours):
        got = {(c["Row"], c["Col"]): lines(c["Text"]) for c in mine["comments"]}
        for cell in sorted(set(got) | set(comments)):
            if got.get(cell) != comments.get(cell):
                problems.append("%s %s: %r, LibreOffice %r" % (name, cell, got.get(cell), comments.get(cell)))
        anchors = {(h["FirstRow"], h["FirstCol"]) for h in mine["hyperlinks"]}
        if anchors != links:
            problems.append("%s hyperlinks at %s, LibreOffice at %s" % (name, sorted(anchors), sorted(links)))
    assert not problems, "\n".join(problems[:30])


# --- the command's reports ---

def corpus_file(name):
    return next(f for f in FILES if os.path.basename(f) == name)


def test_dump_all_adds_to_the_plain_dump():
    path = corpus_file("poi__SimpleWithComments.xls")
    plain = json.loads(run_qvorn(["dump", path]).stdout)
    full = dump_all(path, 1252)
    assert [(s["name"], s["cells"]) for s in full["sheets"]] == [(s["name"], s["cells"]) for s in plain["sheets"]]
    assert list(full) == ["file_format", "file_format_name", "fonts", "cell_formats", "number_formats", "styles",
                          "palette", "defined_names", "workbook_window", "protection", "external_books", "rich_text",
                          "sheets"]
    assert [(c["Row"], c["Col"]) for c in full["sheets"][0]["comments"]] == [(0, 1), (1, 1), (2, 1)]
    assert len(full["number_formats"]) == 176 and len(full["palette"]) == 56


def test_info_lists_fonts_cell_formats_and_sheet_objects():
    comments = run_qvorn(["info", corpus_file("poi__SimpleWithComments.xls")], 1252).stdout.decode()
    assert "comments 3" in comments and "B2  Yegor Kozlov: second cell" in comments
    assert "  fonts         7\n       0  Arial 10 pt" in comments
    assert "cell formats  21\n       0  style font 0, number format 0" in comments
    links = run_qvorn(["info", corpus_file("sheetjs__hyperlink_stress_test_2011.xls")], 1252).stdout.decode()
    assert "hyperlinks 7" in links and "A3  type 1  http://oss.sheetjs.com#foo" in links
    merged = run_qvorn(["info", corpus_file("sheetjs__merge_cells.xls")], 1252).stdout.decode()
    assert "merged ranges 5: A1:B2 C1:C2 A3:B3 D1:D2 A4:B4\n" in merged
