"""Every corpus file read by qvorn against what xlrd reads from it: sheet names, the
position, kind and value of every cell that holds something. Every file is read with
UTF-8 as the model's code page, so old files' 8-bit text is converted from their own."""

import os

import pytest
import xlrd

from corpus import assert_as_listed, corpus_files, dump, open_like_qvorn

# Files whose reading differs from xlrd's, each with the reason. A difference not listed
# here fails the test.
KNOWN_DIFFERENCES = {
}

FILES = corpus_files()

# xlrd's cell kinds, and the kinds of ours that can stand for each.
XLRD_KINDS = {
    xlrd.XL_CELL_TEXT: {"string", "string-formula"},
    xlrd.XL_CELL_NUMBER: {"integer", "float", "number-formula"},
    xlrd.XL_CELL_DATE: {"integer", "float", "number-formula"},
    xlrd.XL_CELL_BOOLEAN: {"boolean", "boolean-formula"},
    xlrd.XL_CELL_ERROR: {"error", "error-formula"},
}
CONTENT_KINDS = set().union(*XLRD_KINDS.values())


def xlrd_cells(sheet):
    cells = {}
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype in XLRD_KINDS:
                cells[(r, c)] = (cell.ctype, cell.value)
    return cells


def short(value, limit=60):
    text = repr(value)
    return text if len(text) <= limit else text[:limit] + "...(%d characters)" % len(text)


def compare_sheet(name, ours, theirs):
    """The differences between one sheet of ours and xlrd's, as readable lines."""
    problems = []
    mine = {(r, c): (kind, value) for r, c, kind, value, _, *_ in ours["cells"] if kind in CONTENT_KINDS}
    for position, (ctype, value) in sorted(theirs.items()):
        if position not in mine:
            # An empty text result of a formula is a blank cell here, a text cell there.
            if not (ctype == xlrd.XL_CELL_TEXT and value == ""):
                problems.append("%s%s: missing, xlrd has %s" % (name, position, short(value)))
            continue
        kind, got = mine.pop(position)
        if kind not in XLRD_KINDS[ctype]:
            problems.append("%s%s: kind %s, xlrd has %s %s" % (name, position, kind, ctype, short(value)))
        elif ctype == xlrd.XL_CELL_BOOLEAN:
            if bool(got) != bool(value):
                problems.append("%s%s: %s, xlrd %s" % (name, position, short(got), short(value)))
        elif got != value:
            problems.append("%s%s: %s, xlrd %s" % (name, position, short(got), short(value)))
    for position, (kind, got) in sorted(mine.items()):
        problems.append("%s%s: %s %s that xlrd does not have" % (name, position, kind, short(got)))
    return problems


@pytest.mark.parametrize("path", FILES, ids=[os.path.relpath(f, os.path.dirname(os.path.dirname(f))) for f in FILES])
def test_cells_match_xlrd(path):
    name = os.path.basename(path)
    try:
        book = open_like_qvorn(path)
    except Exception:  # xlrd cannot read it: we must fail cleanly, or read it
        status, document, message = dump(path, 65001)
        assert status in (0, 1, 3), message  # 3: encrypted, and the built-in password does not open it
        if status != 0:
            assert message.count("\n") == 1 and name in message, message
        return
    status, document, message = dump(path, 65001)
    assert status == 0, message

    problems = []
    old = book.biff_version < 50
    ours = document["sheets"]
    unused = list(range(len(ours)))
    for index, sheet in enumerate(book.sheets()):
        # BIFF2 to BIFF4 sheets are named after their file; elsewhere the names match.
        match = next((i for i in unused if old or ours[i]["name"] == sheet.name), None)
        if match is None:
            problems.append("sheet %r is missing" % sheet.name)
            continue
        unused.remove(match)
        problems += compare_sheet(sheet.name, ours[match], xlrd_cells(sheet))
    # Chart and macro sheets become worksheets here (a chart's cached data becomes its
    # cells); xlrd leaves them out. Every sheet xlrd has was matched above.

    assert_as_listed(name, problems, KNOWN_DIFFERENCES)


def corpus_file(name):
    return next(path for path in FILES if os.path.basename(path) == name)


def test_dual_stream_files_are_read_from_their_workbook_stream():
    # Beside "Workbook" both files hold a BIFF7 "Book" stream, listed first. Gnumeric's
    # copy there holds 16-bit text as UTF-16 bytes in 8-bit strings (CODEPAGE 1200),
    # which read byte for byte end at the first zero byte: "1.23×10+04" became "1".
    status, document, message = dump(corpus_file("gnumeric__formats.xls"), 65001)
    assert status == 0, message
    assert document["file_format"] == 6  # BIFF8
    (number,) = [sheet for sheet in document["sheets"] if sheet["name"] == "Number"]
    cells = {(r, c): (kind, value) for r, c, kind, value, *_ in number["cells"]}
    for row, text in [(110, "1.23×10+04"), (111, "1.23×10+4"), (112, "1.00×10+0"), (113, "1.00×10-1")]:
        assert cells[(row, 2)] == ("string-formula", text)  # the formula's STRING record
        assert cells[(row, 3)] == ("string", text)  # the shared strings
    status, document, message = dump(corpus_file("calamine__biff5-rich-text-string.xls"), 65001)
    assert status == 0, message
    assert document["file_format"] == 6
    assert document["sheets"][0]["cells"][0][3].startswith("ELECTORAL DIVISION OF SOMERSET EAST ; FIELD-CÓRNËTCY")
