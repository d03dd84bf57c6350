"""Colours beside the palette: the XFEXT records of the corpus files (found and decoded by a
record scan here) survive our BIFF8 copy (with an XFCRC that matches the XF records written)
and become the rgb, theme and tint of our .xlsx, as openpyxl reads them cell by cell."""

import os
import struct
import subprocess

import olefile
import openpyxl
import pytest

from corpus import corpus_files, dump, qvorn_command, workbook_stream_record_count

KINDS = {0x04: "fill fore", 0x05: "fill back", 0x07: "top", 0x08: "bottom", 0x09: "left", 0x0A: "right",
         0x0B: "diagonal", 0x0D: "text"}


def crc_table():
    table = []
    for i in range(256):
        value = i << 24
        for _ in range(8):
            value = ((value << 1) ^ 0xAF) if value & 0x80000000 else value << 1
            value &= 0xFFFFFFFF
        table.append(value)
    return table


TABLE = crc_table()


def checksum(data):
    crc = 0
    for byte in data:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ TABLE[(crc >> 24) ^ byte]
    return crc


def globals_records(path):
    with olefile.OleFileIO(path) as ole:
        stream = ole.openstream("Workbook").read()
    at, records = 0, []
    while at + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, at)
        records.append((rid, stream[at + 4:at + 4 + length]))
        at += 4 + length
        if rid == 0x000A:  # the globals' EOF
            break
    return records


def color(body, at):
    """A FullColorExt as openpyxl spells a colour: (rgb, theme, tint) with the tint rounded."""
    kind, tint, value = struct.unpack_from("<HhI", body, at)
    tint = round(tint / 32767.0, 6)
    if kind == 2:
        return ("FF%02X%02X%02X" % (value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF), None, tint)
    if kind == 3:
        return (None, value & 0xFF, tint)
    return None


def extensions(path):
    """{xf index: {kind: colour}} of the file's XFEXT records (the colour kinds only), the
    XFCRC's (count, crc) and the checksum of the XF records' bodies."""
    records = globals_records(path)
    found, crc = {}, None
    for rid, body in records:
        if rid == 0x087C:
            crc = struct.unpack_from("<HI", body, 14)
        elif rid == 0x087D:
            xf, count = struct.unpack_from("<H", body, 14)[0], struct.unpack_from("<H", body, 18)[0]
            at, props = 20, {}
            for _ in range(count):
                kind, size = struct.unpack_from("<HH", body, at)
                if kind in KINDS and size >= 20 and color(body, at + 4) is not None:
                    props[kind] = color(body, at + 4)
                at += size
            if props:
                found[xf] = props
    xfs = [body for rid, body in records if rid == 0x00E0]
    return found, crc, (len(xfs), checksum(b"".join(xfs)))


# Encrypted files (FILEPASS) are left to the encryption tests: their records cannot be scanned.
FILES = [p for p in corpus_files() if workbook_stream_record_count(p, 0x087D) and not workbook_stream_record_count(p, 0x002F)]


@pytest.fixture(scope="module")
def copies(tmp_path_factory):
    out = tmp_path_factory.mktemp("exact")
    made = {}
    for i, path in enumerate(FILES):
        made[path] = (str(out / ("c%d.xls" % i)), str(out / ("c%d.xlsx" % i)))
        for target in made[path]:
            result = subprocess.run([qvorn_command(), "convert", path, target], capture_output=True)
            assert result.returncode == 0, result.stderr
    return made


def test_extensions_survive_our_biff8(copies):
    assert len(FILES) >= 40
    kept = 0
    for path, (xls, _) in copies.items():
        theirs, crc, _ = extensions(path)
        ours, our_crc, written = extensions(xls)
        # The text colour is the font's: formats sharing a font share its first colour.
        strip = lambda found: {xf: {k: v for k, v in props.items() if k != 0x0D} for xf, props in found.items()}
        assert {k: v for k, v in strip(ours).items() if v} == {k: v for k, v in strip(theirs).items() if v}, path
        assert our_crc == written, path  # the checksum a reader checks the extensions by
        kept += sum(len(p) for p in theirs.values())
    assert kept > 1000


def peer_color(c):
    if c is None:
        return None
    if c.type == "rgb":
        return (c.rgb, None, round(c.tint, 6))
    if c.type == "theme":
        return (None, c.theme, round(c.tint, 6))
    return None


def test_our_xlsx_has_the_exact_colours(copies):
    """Each cell whose format the file extends: openpyxl's font colour, fill colours and border
    colours of our .xlsx are the extension's (the text colour the first format of its font gives)."""
    checked = 0
    for path, (_, xlsx) in copies.items():
        found, _, _ = extensions(path)
        # Each cell's format is its XF index, as the dump of the original gives it.
        document = dump(path, 65001, all_objects=True)[1]
        # The text colour is kept with the font: the first format naming the font gives it.
        font_colors = {}
        for xf in sorted(found):
            if 0x0D in found[xf] and xf < len(document["cell_formats"]):
                font_colors.setdefault(document["cell_formats"][xf]["FontIndex"], found[xf][0x0D])
        ours = openpyxl.load_workbook(xlsx)
        problems = []
        for ws, sheet in zip(ours.worksheets, document["sheets"]):
            # openpyxl gives the cells of a merged range the look of its edge, not their own.
            merged = {(r - 1, c - 1) for m in ws.merged_cells.ranges
                      for r in range(m.min_row, m.max_row + 1) for c in range(m.min_col, m.max_col + 1)}
            for r, c, _, _, fmt, *_ in sheet["cells"]:
                props = found.get(fmt)
                if props and (r, c) not in merged:
                    cell = ws.cell(r + 1, c + 1)
                    got = {0x04: peer_color(cell.fill.fgColor), 0x05: peer_color(cell.fill.bgColor),
                           0x07: peer_color(cell.border.top.color), 0x08: peer_color(cell.border.bottom.color),
                           0x09: peer_color(cell.border.left.color), 0x0A: peer_color(cell.border.right.color),
                           0x0D: peer_color(cell.font.color)}
                    for kind, want in props.items():
                        if kind == 0x0B:
                            continue  # openpyxl gives one diagonal line for both directions
                        if kind == 0x0D:
                            want = font_colors[document["cell_formats"][fmt]["FontIndex"]]
                        if kind in (0x04, 0x05) and cell.fill.patternType in (None, "none"):
                            continue  # a fill without a pattern shows no colour
                        if kind in (0x07, 0x08, 0x09, 0x0A) and getattr(cell.border, KINDS[kind]).style is None:
                            continue  # a line not drawn has no colour
                        checked += 1
                        if got[kind] != want:
                            problems.append((ws.title, r, c, KINDS[kind], got[kind], want))
        assert problems == [], (path, problems[:10])
    assert checked > 1000
