"""Every real package of the .xlsx corpus read by qvorn (`qvorn dump`) against openpyxl
reading the same file: the same worksheets in order, and cell by cell the same values
and kinds (cached results of formulas included), dates as serial numbers, and the same
formula texts. Packages openpyxl cannot open must give one clean error line (exit
status 1) or a sound read. Our .xlsx of every corpus .xls read back must give the dump
of the .xls."""

import datetime
import glob
import json
import os
import re
import warnings
import zipfile

import pytest
import qvorn
from openpyxl import load_workbook
from openpyxl.utils import get_column_letter
from openpyxl.utils.cell import range_boundaries
from openpyxl.utils.datetime import CALENDAR_MAC_1904, CALENDAR_WINDOWS_1900, to_excel

from corpus import convert_to_xlsx, corpus_files, dump, dumped_worksheets, run_qvorn
from test_xlsx_corpus import dump_value, unescape

PEER_ERRORS = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"}
MODEL_ROWS, MODEL_COLS = 65536, 256


def package_files():
    root = os.environ.get("QVORN_CORPUS_XLSX")
    if not root or not os.path.isdir(root):
        pytest.fail("QVORN_CORPUS_XLSX does not name the folder of real .xlsx packages")
    files = sorted(f for ext in ("xlsx", "xlsm", "xltx", "xltm") for f in glob.glob(os.path.join(root, "*." + ext)))
    if not files:
        pytest.fail("the folder %s holds no packages" % root)
    return files


PACKAGES = package_files()
IDS = [os.path.basename(f) for f in PACKAGES]


def has_formulas(path):
    """Whether any worksheet part holds a formula element (so the second, slower
    openpyxl load for formula texts is needed)."""
    with zipfile.ZipFile(path) as package:
        for name in package.namelist():
            if name.lower().endswith(".xml") and "sheet" in name.lower():
                data = package.read(name)
                if b"<f>" in data or b"<f " in data or b":f>" in data or b":f " in data:
                    return True
    return False


_BOOKS = {}


def openpyxl_books(path):
    """(formulas or None, cached values) workbooks, or None when openpyxl cannot open the
    file or reads no worksheet of it (it reads none of a strict package)."""
    if path in _BOOKS:
        return _BOOKS[path]
    books = None
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            values = load_workbook(path, data_only=True)
            formulas = load_workbook(path, data_only=False) if has_formulas(path) else None
            books = (formulas, values) if values.worksheets else None
        except Exception:  # noqa: BLE001 - any refusal counts as "cannot open"
            books = None
    _BOOKS.clear()
    _BOOKS[path] = books
    return books


def peer_value(cell, epoch):
    value = cell.value
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return ("n", float(to_excel(value, epoch)))
    if cell.data_type == "b" or isinstance(value, bool):
        return ("b", bool(value))
    if cell.data_type == "e":
        return ("e", value if value in PEER_ERRORS else "#N/A")
    if isinstance(value, str):
        return ("s", value)
    return ("n", float(value))


def same_value(peer, ours):
    if peer[0] != ours[0]:
        return False
    if peer[0] == "n":
        # openpyxl's dates come back through its own conversion, at some loss; it knows
        # no 29 February 1900, so early serials may come back one lower.
        near = abs(peer[1] - ours[1]) <= 1e-9 * max(1.0, abs(peer[1])) + 1e-9
        return near or (ours[1] <= 61 and abs(ours[1] - 1 - peer[1]) <= 1e-9)
    # openpyxl decodes some escapes of the format's text (_x005F_) and leaves the rest.
    return peer[1] == ours[1] or (peer[0] == "s" and unescape(peer[1]) == ours[1])


def normal_formula(text):
    """A formula text as both sides spell it alike: no "=", no white space outside
    strings, no future-function prefixes, upper case outside strings, and another file as
    "[]" (openpyxl gives the package's number of the link, "[1]", we give the file's
    path as the binary format does, "dir\\[book.xls]")."""
    text = text.lstrip("=")
    parts = re.split(r'("(?:[^"]|"")*")', text)
    out = []
    for i, part in enumerate(parts):
        if i % 2 == 0:
            part = re.sub(r"\s+", "", part)
            part = re.sub(r"_xlfn\.|_xlws\.", "", part, flags=re.I).upper()
            part = re.sub(r"[^'=(,\[\]!]*\[[^\]]+\]", "[]", part)
        out.append(part)
    return "".join(out)


def peer_formula(cell):
    value = cell.value
    if isinstance(value, str) and value.startswith("=") and cell.data_type == "f":
        return value
    return None


def merged_away(ws):
    """The cells of merged ranges but their first: openpyxl empties them."""
    away = set()
    for merged in ws.merged_cells.ranges:
        for row in range(merged.min_row, min(merged.max_row, MODEL_ROWS) + 1):
            for col in range(merged.min_col, min(merged.max_col, MODEL_COLS) + 1):
                if (row, col) != (merged.min_row, merged.min_col):
                    away.add((row - 1, col - 1))
    return away


def compare(path, document):
    """The differences between qvorn's dump and openpyxl's reading, a line each, and the
    counts (formula cells openpyxl shows, those of them qvorn keeps as formulas)."""
    formulas_book, values_book = openpyxl_books(path)
    epoch = CALENDAR_MAC_1904 if values_book.epoch == CALENDAR_MAC_1904 else CALENDAR_WINDOWS_1900
    differences = []
    peer_sheets = [ws.title for ws in values_book.worksheets]
    worksheets = [s for _, s in dumped_worksheets(document, values_book)]
    our_sheets = [s["name"] for s in worksheets]
    if peer_sheets != our_sheets:
        return ["sheets %r, openpyxl %r" % (our_sheets, peer_sheets)], (0, 0)
    theirs = kept = 0
    for sheet, values_ws in zip(worksheets, values_book.worksheets):
        ours = {(c[0], c[1]): c for c in sheet["cells"]}
        away = merged_away(values_ws)
        peer_formulas = {}
        if formulas_book is not None:
            for (row, col), cell in formulas_book[values_ws.title]._cells.items():
                text = peer_formula(cell)
                if text is not None and row <= MODEL_ROWS and col <= MODEL_COLS:
                    peer_formulas[(row - 1, col - 1)] = text
        peer = {}
        for (row, col), cell in values_ws._cells.items():
            if cell.value is not None and row <= MODEL_ROWS and col <= MODEL_COLS:
                peer[(row - 1, col - 1)] = cell
        for key, cell in peer.items():
            mine = ours.get(key)
            if mine is None or mine[2] == "blank":
                differences.append("%s!%s: missing, openpyxl %r" % (values_ws.title, cell.coordinate, cell.value))
            elif not same_value(peer_value(cell, epoch), dump_value(mine[2], mine[3])):
                differences.append("%s!%s: %r %r, openpyxl %r" % (values_ws.title, cell.coordinate, mine[2], mine[3],
                                                                 cell.value))
        for key, mine in ours.items():
            # Formula cells without a cached value are in openpyxl's formula reading only.
            extra = key not in peer and key not in away and key not in peer_formulas
            if extra and mine[2] != "blank" and not (mine[2] == "string" and mine[3] == ""):
                differences.append("%s: cell %r that openpyxl does not have" % (values_ws.title, mine))
        for key, text in peer_formulas.items():
            theirs += 1
            mine = ours.get(key)
            if mine is None or len(mine) < 6:
                continue
            kept += 1
            if normal_formula(text) != normal_formula(mine[5]):
                differences.append("%s!R%dC%d: formula %r, openpyxl %r" % (values_ws.title, key[0] + 1, key[1] + 1,
                                                                          mine[5], text))
    return differences, (theirs, kept)


# Where qvorn and openpyxl differ for a reason, by file: a pattern every difference of
# the file must match, and why. A difference not listed fails, and so does a listed
# file that no longer differs.
KNOWN_DIFFERENCES = {
    "pycalamine__issue139.xlsx": (r"openpyxl '#VALUE!'$",
                                  "a number with a date format past the year 9999: openpyxl makes it #VALUE!"),
}

# Packages openpyxl reads that qvorn refuses on purpose, with the start of the error.
REFUSED = {
    "poi__duplicate-filename-case-insensitive.xlsx": "the package holds two entries named",
}

# openpyxl cannot open these, or reads no worksheet of them (strict packages, parts at
# unusual paths, backslashes, rels missing); what qvorn does instead: ("read", sheets,
# cells) for a sound read, else the start of the one-line error it gives (exit status
# 1). Encrypted packages are refused without their password (exit status 3, as encrypted
# .xls files; test_xlsx_encryption.py reads them with it).
UNREAD_BY_OPENPYXL = {
    "calamine__issue252.xlsx": "package entry xl/_rels/workbook.xml.rels",
    "calamine__issue_530.xlsx": ("read", 1, 54),
    "calamine__minimal_package.xlsx": ("read", 1, 6986),
    "calamine__pass_protected.xlsx": "needs a password",
    "calamine__strict_iso_paths.xlsx": ("read", 1, 1368),
    "edr__EmptyZipFile.xlsx": "the package holds no workbook part",
    "edr__Test_git_issue_250_richtext.xlsx": ("read", 1, 1),
    "edr__Test_git_issue_301_IgnoreCase.xlsx": ("read", 1, 71),
    "edr__Test_git_issue_385_backslash.xlsx": ("read", 1, 71),
    "edr__Test_num_double_date_bool_string.xlsx": ("read", 3, 153),
    "edr__agile_AES256_SHA512_CBC_pwd_password.xlsx": "needs a password",
    "edr__agile_DES_MD5_CBC_pwd_password.xlsx": "needs a password",
    "edr__standard_AES128_SHA1_ECB_pwd_password.xlsx": "needs a password",
    "edr__strict-NoDimensionOrCellReferenceAttribute.xlsx": ("read", 2, 216),
    "excelize__BadWorkbook.xlsx": ("read", 0, 0),
    "excelize__encryptAES.xlsx": "needs a password",
    "exceljs__invalid-xml.xlsx": "xl/worksheets/sheet1.xml, line 2: syntax",
    "exceljs__missing-bits.xlsx": "the package holds no workbook part",
    "miniexcel__TestIssue272.xlsx": ("read", 3, 15),
    "miniexcel__TestStrictOpenXml.xlsx": ("read", 3, 18),
    "miniexcel__TestWihoutRAttribute.xlsx": ("read", 1, 7),
    "phpspreadsheet__Zip-Windows-Directory-Separator.xlsx": ("read", 1, 29),
    "phpspreadsheet__rootZipFiles.xlsx": ("read", 1, 1),
    "poi__SampleSS.strict.xlsx": ("read", 3, 15),
    "poi__clusterfuzz-testcase-minimized-POIFuzzer-5040805309710336.xlsx": "package entry _rels/.rels: no local head",
    "poi__clusterfuzz-testcase-minimized-POIXSSFFuzzer-6448258963341312.xlsx": "the central directory lies past its end ",
    "poi__clusterfuzz-testcase-minimized-XLSX2CSVFuzzer-5636439151607808.xlsx": "not a ZIP package (no end of central dir",
    "poi__extenxls_pwd123.xlsx": "the encryption is damaged: the encrypted package's streams do not hold up",
    "poi__invalid.xlsx": "the package holds no workbook part",
    "poi__picture.xlsx": ("read", 3, 20),
    "poi__poc-xmlbomb.xlsx": "xl/sharedStrings.xml, line 2: a document",
    "poi__protected_passtika.xlsx": "needs a password",
    "poi__sample.strict.xlsx": ("read", 3, 29),
    "poi__style-alternate-content.xlsx": ("read", 1, 99),
    "roo__implicit_coordinates.xlsx": ("read", 1, 4),
    "roo__strict.xlsx": ("read", 2, 2),
    "roo__type_excel.xlsm": ("read", 3, 79),
    "roo__type_openoffice.xlsm": "the package holds no workbook part",
    "sheetjs__sheet_visibility_strict.xlsx": ("read", 3, 46),
    "sheetjs__wtf_path.xlsx": ("read", 2, 34),
    "sheetjs__xlsx-stream-d-date-cell.xlsx": ("read", 1, 33),
    "sylvan__Date1900.xlsx": ("read", 1, 12),
    "sylvan__Strict.xlsx": ("read", 1, 15),
    "tika__testDdeLink.xlsx": ("read", 1, 1),
    "xlsxpopulate__in.xlsx": "needs a password",
}


def assert_as_listed(name, differences, listed):
    """No differences, or, for a file `listed` as {name: (pattern, why)}, some, each
    matching the pattern."""
    if name in listed:
        pattern, why = listed[name]
        assert differences, "listed as differing (%s), but now the same" % why
        assert all(re.search(pattern, line) for line in differences), \
            [line for line in differences if not re.search(pattern, line)][:10]
    else:
        assert differences == [], "\n".join(differences[:20])


_READS = {}


def peer_reads(path):
    if path not in _READS:
        _READS[path] = openpyxl_books(path) is not None
    return _READS[path]


@pytest.mark.parametrize("path", PACKAGES, ids=IDS)
def test_package_reads_as_openpyxl_reads_it(path, formula_totals):
    if not peer_reads(path):
        pytest.skip("openpyxl does not read it (test_package_openpyxl_cannot_read)")
    status, document, errors = dump(path, 65001)
    name = os.path.basename(path)
    if name in REFUSED:
        # Two entries whose names differ only in case name one part: which is meant is
        # anyone's guess, so the package is refused.
        assert status == 1 and errors.startswith("qvorn: %s: %s" % (path, REFUSED[name])), errors
        return
    assert status == 0, errors
    assert document["file_format"] == 51
    differences, counts = compare(path, document)
    formula_totals.append(counts)
    assert_as_listed(name, differences, KNOWN_DIFFERENCES)


@pytest.fixture(scope="module")
def formula_totals():
    """(openpyxl's formula cells, those qvorn keeps as formulas) per package, checked once
    all packages are read: the compiler must express nearly all of them; the rest keep
    their cached values (user-defined functions, columns past IV, rich-value functions)."""
    totals = []
    yield totals
    theirs = sum(t for t, _ in totals)
    kept = sum(k for _, k in totals)
    if len(totals) == len([p for p in PACKAGES if peer_reads(p)]) - len(REFUSED) and theirs:
        assert kept / theirs >= 0.95, (kept, theirs)


@pytest.mark.parametrize("path", PACKAGES, ids=IDS)
def test_package_openpyxl_cannot_read(path):
    """A package openpyxl refuses: one clean error line, or a sound read, as listed."""
    if peer_reads(path):
        pytest.skip("openpyxl reads it")
    expected = UNREAD_BY_OPENPYXL[os.path.basename(path)]
    result = run_qvorn(["dump", path], 65001)
    stderr = result.stderr.decode("utf-8", "replace")
    if isinstance(expected, tuple):
        assert result.returncode == 0, stderr
        document = json.loads(result.stdout.decode("utf-8"))
        cells = sum(len(s["cells"]) for s in document["sheets"])
        assert ("read", len(document["sheets"]), cells) == expected
    else:
        assert result.returncode == (3 if expected == "needs a password" else 1), stderr
        assert stderr.startswith("qvorn: %s: %s" % (path, expected)) and stderr.count("\n") == 1, stderr


def round_trip_form(cell):
    """A dumped cell as the package can carry it: no integer kind (numbers are numbers),
    formula text without white space."""
    row, col, kind, value, style = cell[:5]
    if kind == "integer":
        kind, value = "float", float(value)
    formula = normal_formula(cell[5]) if len(cell) > 5 else None
    return row, col, kind, value, style, formula


PLAIN_KINDS = {"number-formula": "float", "string-formula": "string", "boolean-formula": "boolean",
               "error-formula": "error"}


def without_formula(cell):
    row, col, kind, value, style, _ = cell
    return row, col, PLAIN_KINDS.get(kind, kind), value, style, None


def font_properties(document, font):
    """What a run's font is, whatever its position among the workbook's fonts."""
    fonts = document["fonts"]
    if not 0 <= font < len(fonts):
        return None
    f = fonts[font]
    return (f["Name"], f["Size"], f["Style"], f["ColorIndex"], f["Underline"], f["SubSuperScript"], f["CharSet"])


def external_book(book):
    """Another file as the package carries it: its path in the encoded form (a name given
    plain is the same file as its encoded form), sheets, names and cached values; a file
    on a volume given by a long name (a URL) is not comparable: the binary form counts its
    length in bytes of the model text, and the package's link is a URI."""
    path = book["file"] if book["file"].startswith("\x01") else "\x01" + book["file"]
    if path.startswith("\x01\x05") or "http:" in path:
        path = "a long volume name"
    return path, book["sheets"], book["names"], book["cache"]


def zoom_of(value):
    return value if 10 <= value <= 400 else None


def settings_parts(document):
    """The views, print settings, outline positions, page breaks, column formats,
    default sizes and comments of each sheet, and the workbook window, as a package
    carries them: values a package has no place for left out (the automatic page breaks
    shown, the outline gutters, print errors and notes, the used range, whether the tab
    is selected: the writers mend the tabs), a zoom of 0 (none given) as none, the sheet's
    zoom as the one shown, selections of A1 alone (the writers add one for the active
    pane) as none, an index or resolution the writers leave out as its default, frozen
    panes within the grid, margins to nine places, columns in their order."""
    parts = {}
    w = document["workbook_window"]
    parts["workbook window"] = (w["Visible"], w["WindowState"], w["DisplayWorkbookTabs"], round(w["TabRatio"], 3))
    for i, sheet in enumerate(document["sheets"]):
        window = dict(sheet["worksheet_window"])
        shown = zoom_of(window.pop("NormalViewZoom")) or zoom_of(sheet["properties"]["Zoom"]) or 100
        window["zoom"] = shown
        window["PageBreakPreviewZoom"] = zoom_of(window["PageBreakPreviewZoom"]) or 60
        for gone in ("DisplayAutoPageBreak", "TabSelected"):
            del window[gone]
        if window["UseAutomaticGridlineColor"]:
            del window["GridlineColorIndex"]
        elif not 0 <= window["GridlineColorIndex"] <= 65:
            window["GridlineColorIndex"] = 64  # no palette index: the system colour
        window["ScrollColumn"] = min(window["ScrollColumn"], 255)
        pane = window["Pane"]
        frozen = pane["Type"] == 1 and (pane["FrozenRows"] > 0 or pane["FrozenColumns"] > 0)
        split = pane["Type"] == 2 and (pane["SplitHorizontalY"] > 0 or pane["SplitVerticalX"] > 0)
        window["Pane"] = (pane["Type"], min(pane["FrozenRows"], 65536), min(pane["FrozenColumns"], 256),
                          pane["SplitHorizontalY"], pane["SplitVerticalX"]) if frozen or split else None
        window["Selections"] = [s for s in window["Selections"]
                                if not (s["Ranges"] == "A1" and s["ActiveRow"] == 0 and s["ActiveColumn"] == 0)]
        parts[(i, "window")] = window
        setup = dict(sheet["page_setup"])
        for gone in ("PrintErrors", "PrintNotes"):
            del setup[gone]
        for field, default in (("PrintResolution", 600), ("PrintVResolution", 600), ("PageSize", 9), ("PrintCopies", 1)):
            if setup[field] <= 0:
                setup[field] = default
        if not 10 <= setup["ScalingFactor"] <= 400:
            setup["ScalingFactor"] = 100
        if setup["AutoPageNumber"]:
            del setup["FirstPageNumber"]
        for field in setup:
            if field.endswith("Margin"):
                setup[field] = round(setup[field], 9)
        parts[(i, "page setup")] = setup
        outline = sheet["outline_settings"]
        parts[(i, "outline")] = (outline["SummaryRow"], outline["SummaryColumn"])
        parts[(i, "breaks")] = (sheet["h_page_breaks"], sheet["v_page_breaks"])
        parts[(i, "columns")] = sorted(map(repr, sheet["column_formats"]))
        parts[(i, "defaults")] = (sheet["properties"]["StandardColWidth"], sheet["properties"]["StandardRowHeight"])
        parts[(i, "comments")] = sheet["comments"]
    return parts


def kept_parts(document, path):
    """The parts beside the cells as the package can carry them, by name: workbook and
    sheet protection (a sheet's when it is protected), tab colours, AutoFilters whose
    _FilterDatabase range decodes (without the filter mode and a top-N filter's computed
    value, which the package does not hold), the rules of data validations and conditional
    formats whose formulas decode (without a format's BIFF flags, which the package does not
    hold), rich-text runs by cell: the text with each run's start and font properties, and
    the settings of settings_parts."""
    ranges = {n["sheet"]: n["formula"] for n in document["defined_names"] if n["name"] == "_FilterDatabase"}
    parts = {"workbook protection": document["protection"]}
    parts.update(settings_parts(document))
    parts["external books"] = [external_book(book) for book in document["external_books"]]
    runs = {}
    if document.get("rich_text"):
        runs = {sheet: [(row, col, pieces) for (row, col), pieces in s.rich_text.items()]
                for sheet, s in enumerate(qvorn.read(path).sheets)}
    for i, sheet in enumerate(document["sheets"]):
        protection = sheet["protection"]
        parts[(i, "protection")] = protection if protection["ProtectContents"] else None
        parts[(i, "tab")] = (sheet["properties"]["TabColorIndex"], sheet["properties"]["TabExactColor"])
        f = sheet["auto_filter"]
        if f["present"] and not ranges.get(i + 1, "#UNDECODED").startswith("#UNDECODED"):
            columns = []
            for c in f["columns"]:
                if c["top_n"]:
                    c = dict(c, first=None, second=None, **{"or": 0})
                elif c["first"]["kind"] == "none":
                    continue
                columns.append(c)
            parts[(i, "auto_filter")] = (f["buttons"], columns)
        rules = [r for r in sheet["data_validations"]["rules"]
                 if not (r["formula1"].startswith("#UNDECODED") or r["formula2"].startswith("#UNDECODED"))]
        parts[(i, "data_validations")] = rules
        formats = [(f["ranges"], [r for r in f["rules"] if not r["formula1"].startswith("#UNDECODED")])
                   for f in sheet["conditional_formats"]]
        parts[(i, "conditional_formats")] = [f for f in formats if f[1]]
        cells = {(c[0], c[1]): c[3] for c in sheet["cells"]}
        for row, col, pieces in runs.get(i, []):
            text = cells.get((row, col))
            units = len(text.encode("utf-16-le")) // 2 if isinstance(text, str) else 0
            # What the package's pieces carry: the text from one run's start (within the
            # text, past the last piece) to the next one's in the run's font.
            kept, at = [], 0
            for k, (start, _) in enumerate(pieces):
                start = min(start, units)
                if start > at:
                    if k > 0:
                        kept.append((at, font_properties(document, pieces[k - 1][1])))
                    at = start
            if pieces and units > at:
                kept.append((at, font_properties(document, pieces[-1][1])))
            if kept:
                parts[(i, row, col, "rich text")] = (text, kept)
    return parts


def test_our_packages_of_corpus_xls_read_back_as_the_xls(tmp_path):
    """Both ways: every corpus .xls converted to .xlsx by qvorn and read back by qvorn
    dumps as the .xls does: sheets (names cut to the format's 31 characters), every
    cell's value, kind and format, and each formula's text. A formula may come back as
    its cached value alone where the compiler cannot express its text (user-defined and
    macro functions, macro sheet commands, data tables: at most 4%; references into other
    files included, through the package's external links); and the parts beside the cells
    (kept_parts)."""
    packages = convert_to_xlsx(corpus_files(), tmp_path)
    assert len(packages) > 150
    mismatched, formulas, dropped = [], 0, 0
    for original, (package, file_code_page) in packages.items():
        _, want, _ = dump(original, 65001, file_code_page=file_code_page, all_objects=True)
        status, got, errors = dump(package, 65001, all_objects=True)
        assert status == 0, (package, errors)
        name = os.path.basename(original)
        if [s["name"][:31] for s in want["sheets"]] != [s["name"] for s in got["sheets"]]:
            mismatched.append((name, "sheets"))
            continue
        for sheet_want, sheet_got in zip(want["sheets"], got["sheets"]):
            ours = {(c[0], c[1]): round_trip_form(c) for c in sheet_got["cells"]}
            for cell in map(round_trip_form, sheet_want["cells"]):
                back = ours.pop((cell[0], cell[1]), None)
                if cell[5] is not None and not cell[5].startswith("#UNDECODED"):
                    formulas += 1
                    if back is not None and back[5] is None and without_formula(cell) == back:
                        dropped += 1
                        continue
                if cell[5] is not None and cell[5].startswith("#UNDECODED"):
                    cell = without_formula(cell)
                if back != cell:
                    mismatched.append((name, sheet_want["name"], cell, back))
            mismatched.extend((name, sheet_got["name"], None, extra) for extra in ours.values())
        parts_want, parts_got = kept_parts(want, original), kept_parts(got, package)
        for part in sorted(set(parts_want) | set(parts_got), key=repr):
            if parts_want.get(part) != parts_got.get(part):
                mismatched.append((name, part, parts_want.get(part), parts_got.get(part)))
    assert mismatched == [], "\n".join(map(repr, mismatched[:20]))
    assert dropped <= 0.04 * formulas, (dropped, formulas)


XLRD_ERRORS = {0: "#NULL!", 7: "#DIV/0!", 15: "#VALUE!", 23: "#REF!", 29: "#NAME?", 36: "#NUM!", 42: "#N/A"}


def xlrd_value(cell):
    if cell.ctype in (2, 3):
        return ("n", float(cell.value))
    if cell.ctype == 4:
        return ("b", bool(cell.value))
    if cell.ctype == 5:
        return ("e", XLRD_ERRORS.get(cell.value, "#N/A"))
    if cell.ctype == 1:
        return ("s", cell.value)
    return None


@pytest.fixture(scope="module")
def converted_to_xls(tmp_path_factory):
    """{package: its .xls} from one batch `qvorn convert` of the whole .xlsx corpus."""
    out = tmp_path_factory.mktemp("xls")
    run_qvorn(["convert", "-j", "2", "--out", str(out), os.environ["QVORN_CORPUS_XLSX"]], 65001, timeout=600)
    stems = [os.path.splitext(os.path.basename(path))[0] for path in PACKAGES]
    copies = {}
    for path, stem in zip(PACKAGES, stems):
        copy = os.path.join(str(out), stem + ".xls")
        if stems.count(stem) == 1 and os.path.exists(copy):  # two packages of one name get numbered copies
            copies[path] = copy
    return copies


def test_our_xls_of_each_package_has_openpyxls_values(converted_to_xls):
    """The other way: our .xls copy of every package openpyxl reads, read by xlrd, holds
    openpyxl's values cell by cell (text cut to the 32,767 characters a cell of that
    format holds; cells past its 65,536 rows and 256 columns are not written)."""
    import xlrd
    differences, compared = [], 0
    for path in PACKAGES:
        if not peer_reads(path) or os.path.basename(path) in REFUSED:
            continue
        if path not in converted_to_xls:
            continue
        _, values_book = openpyxl_books(path)
        epoch = CALENDAR_MAC_1904 if values_book.epoch == CALENDAR_MAC_1904 else CALENDAR_WINDOWS_1900
        book = xlrd.open_workbook(converted_to_xls[path], logfile=open(os.devnull, "w"))
        # A chart sheet is kept as an empty sheet of its kind (its chart is not read).
        charts = {cs.title[:31] for cs in values_book.chartsheets}
        sheets = [s for s in book.sheets() if s.name not in charts]
        assert [s.name for s in sheets] == [ws.title[:31] for ws in values_book.worksheets], path
        for sheet, ws in zip(sheets, values_book.worksheets):
            for (row, col), cell in ws._cells.items():
                if cell.value is None or row > MODEL_ROWS or col > MODEL_COLS:
                    continue
                compared += 1
                want = peer_value(cell, epoch)
                if want[0] == "s":
                    want = ("s", want[1][:32767])
                got = xlrd_value(sheet.cell(row - 1, col - 1)) if row <= sheet.nrows and col <= sheet.ncols else None
                if got is None or not same_value(want, got):
                    differences.append("%s %s!%s: %r, openpyxl %r" % (os.path.basename(path), ws.title, cell.coordinate,
                                                                     got, cell.value))
    assert len(converted_to_xls) > 150 and compared > 10000
    listed = [line for line in differences if not any(line.startswith(name) for name in KNOWN_DIFFERENCES)]
    assert listed == [], "\n".join(listed[:20])


@pytest.mark.parametrize("name", ["calamine__date_1904.xlsx", "closedxml__CellValues.xlsx",
                                  "sheetjs__sheet_visibility_strict.xlsx", "roo__implicit_coordinates.xlsx"])
def test_python_read_takes_packages(name):
    """qvorn.read of a package: the sheets and cell values `qvorn dump` shows."""
    import qvorn
    path = os.path.join(os.environ["QVORN_CORPUS_XLSX"], name)
    _, document, _ = dump(path, 65001)
    book = qvorn.read(path, dates=False)
    assert book.sheet_names == [s["name"] for s in document["sheets"]]
    for sheet, dumped in zip(book, document["sheets"]):
        for row, col, kind, value, *_ in dumped["cells"]:
            got = sheet.cell(row, col)
            if kind in ("float", "number-formula"):
                assert got == pytest.approx(value), (name, row, col)
            elif kind in ("string", "string-formula"):
                assert got == value, (name, row, col)


SHEET_OBJECTS = (b"<sheetProtection", b"<autoFilter", b"<dataValidation ", b"<tabColor", b"<conditionalFormatting",
                 b":sheetProtection", b":autoFilter", b":dataValidation ", b":tabColor", b":conditionalFormatting")


def has_sheet_objects(path):
    try:
        with zipfile.ZipFile(path) as package:
            for name in package.namelist():
                if name.lower().endswith(".xml") and "sheet" in name.lower():
                    data = package.read(name)
                    if any(marker in data for marker in SHEET_OBJECTS):
                        return True
    except Exception:  # noqa: BLE001 - a damaged package has none to compare
        return False
    return False


OBJECT_PACKAGES = [p for p in PACKAGES if has_sheet_objects(p)]


def peer_book_and_dump(path):
    """openpyxl's cached-values workbook and `qvorn dump --all` of the package; skips the
    test where openpyxl cannot open it or reads other sheets."""
    books = openpyxl_books(path) if peer_reads(path) else None
    if books is None:
        pytest.skip("openpyxl cannot open the package")
    status, document, errors = dump(path, 65001, all_objects=True)
    assert status == 0, errors
    if [ws.title for ws in books[1].worksheets] != [s["name"] for s in document["sheets"]]:
        pytest.skip("openpyxl reads other sheets")
    return books[1], document
PROTECTION_ACTIONS = ["formatCells", "formatColumns", "formatRows", "insertColumns", "insertRows",
                      "insertHyperlinks", "deleteColumns", "deleteRows", "selectLockedCells", "sort",
                      "autoFilter", "pivotTables", "selectUnlockedCells"]


def validation_formula(text):
    """A validation formula as both sides spell it: a list given in place with commas."""
    return normal_formula((text or "").replace("\0", ",")) or None


def filter_range(ref):
    """A range's corners in order, or "past the grid" where the model cannot hold its end."""
    if not ref:
        return None
    min_col, min_row, max_col, max_row = range_boundaries(ref)
    min_col, max_col = sorted((min_col, max_col))
    min_row, max_row = sorted((min_row, max_row))
    if max_row > MODEL_ROWS or max_col > MODEL_COLS:
        return "past the grid"
    return (min_col, min_row, max_col, max_row)


def in_grid(ranges):
    return all(r.max_row <= MODEL_ROWS and r.max_col <= MODEL_COLS for r in ranges)


def peer_sheet_objects(ws):
    p = ws.protection
    protection = None
    if p.sheet:
        # The action bits from kAllowFormatCells (1 << 2) on, set where the action is allowed.
        allowed = sum(1 << (2 + k) for k, name in enumerate(PROTECTION_ACTIONS) if not getattr(p, name))
        protection = (bool(p.objects), bool(p.scenarios), int(p.password, 16) if p.password else 0, allowed)
    tab = ws.sheet_properties.tabColor
    rgb = tab.rgb if tab is not None and isinstance(tab.rgb, str) else None
    ref = filter_range(ws.auto_filter.ref) if ws.auto_filter is not None else None
    rules = sorted((dv.type or "none", dv.operator or "between", validation_formula(dv.formula1),
                    validation_formula(dv.formula2), str(dv.sqref))
                   for dv in ws.data_validations.dataValidation if in_grid(dv.sqref.ranges))
    return protection, rgb, ref, rules, peer_conditions(ws)


def peer_conditions(ws):
    """The cell-value and formula rules of the sheet's conditional formats by range, in
    priority order: comparison, formulas, and the dxf's bold and italic."""
    formats = []
    for cf in ws.conditional_formatting:
        if not in_grid(cf.sqref.ranges):
            continue
        rules = [(r.type, r.operator if r.type == "cellIs" else None, [normal_formula("=" + f) for f in r.formula],
                  font_flags(r.dxf.font if r.dxf is not None else None))
                 for r in sorted(cf.rules, key=lambda r: r.priority) if r.type in ("cellIs", "expression")]
        if rules:
            formats.append((str(cf.sqref), rules))
    return sorted(formats)


def font_flags(font):
    """Bold and italic as on or not: openpyxl reads an absent flag as off."""
    if font is None:
        return (False, False)
    return (bool(font.b), bool(font.i))


def our_conditions(sheet, peer_formats):
    formats = []
    for f in sheet["conditional_formats"]:
        ranges = f["ranges"]
        for text, _ in peer_formats:  # our ranges in openpyxl's order where they are the same set
            if sorted(text.split()) == sorted(ranges.split()):
                ranges = text
        rules = [("cellIs" if r["type"] == 1 else "expression", OPERATORS[r["operator"] - 1] if r["type"] == 1 else None,
                  [normal_formula(t) for t in (r["formula1"], r["formula2"]) if t],
                  (r.get("bold", -1) == 1, r.get("italic", -1) == 1)) for r in f["rules"]
                 if r["type"] in (1, 2) and not r.get("kind")]
        if rules:
            formats.append((ranges, rules))
    return sorted(formats)


TYPES = ["none", "whole", "decimal", "list", "date", "time", "textLength", "custom"]
OPERATORS = ["between", "notBetween", "equal", "notEqual", "greaterThan", "lessThan", "greaterThanOrEqual",
             "lessThanOrEqual"]


def our_sheet_objects(document, index, peer_ref, peer_rules, peer_formats):
    sheet = document["sheets"][index]
    p = sheet["protection"]
    protection = None
    if p["ProtectContents"]:
        protection = (bool(p["ProtectDrawingObjects"]), bool(p["ProtectScenarios"]), p["PasswordHash"],
                      p["AllowFlags"] & ~3)
    exact = sheet["properties"]["TabExactColor"]
    rgb = "FF%02X%02X%02X" % (exact & 0xFF, (exact >> 8) & 0xFF, exact >> 16) if exact >= 0 else None
    ref = None
    if peer_ref == "past the grid":
        ref = peer_ref  # the package's range reaches past the model's grid: not comparable
    for name in ([] if ref else document["defined_names"]):
        if name["name"] == "_FilterDatabase" and name["sheet"] == index + 1 and sheet["auto_filter"]["present"]:
            ref = filter_range(name["formula"].split("!")[-1].replace("$", ""))
    by_text = {r[4]: r for r in peer_rules}
    rules = []
    for r in sheet["data_validations"]["rules"]:
        ranges = r["ranges"].replace(",", " ")
        # Our ranges in openpyxl's order where they are the same set.
        for text in by_text:
            if sorted(text.split()) == sorted(ranges.split()):
                ranges = text
        rules.append((TYPES[r["type"]], OPERATORS[r["operator"]], validation_formula(r["formula1"]),
                      validation_formula(r["formula2"]), ranges))
    return protection, rgb, ref, sorted(rules), our_conditions(sheet, peer_formats)


@pytest.mark.parametrize("path", OBJECT_PACKAGES, ids=[os.path.basename(p) for p in OBJECT_PACKAGES])
def test_sheet_objects_read_as_openpyxl_reads_them(path):
    """Sheet protection (its flags and the legacy verifier), RGB tab colours, AutoFilter
    ranges, data validation rules (type, operator, formulas, ranges) and conditional formats'
    cell-value and formula rules (ranges, comparison, formulas, bold and italic) of every real
    package that has them, as openpyxl reads them."""
    values_book, document = peer_book_and_dump(path)
    for index, ws in enumerate(values_book.worksheets):
        peer = peer_sheet_objects(ws)
        ours = our_sheet_objects(document, index, peer[2], peer[3], peer[4])
        assert ours == peer, ws.title


# Where qvorn's formats or layout differ from openpyxl's reading for a reason, by file:
# a pattern every difference must match, and why. A listed file that no longer differs fails.
NO_STYLES = (r"font \('Calibri', 11.0, False, False, False, None, None\), model \('Arial', 10, ",
             "no styles part or no fonts: openpyxl makes up Calibri 11, the model's default font is Arial 10")
UNNAMED_FONT = (r"font \((None|'Arial'), None, ",
                "a font without a name or size: openpyxl has none, the model's default (Arial 10) stands in")
FORMAT_DIFFERENCES = {
    "edr__Test_Issue_NoStyles_NoRAttribute.xlsx": NO_STYLES,
    "readxl__no-styles-or-sharedStrings-parts.xlsx": NO_STYLES,
    "calamine__empty_shared_string_value.xlsx": NO_STYLES,
    "miniexcel__OpenXmlSDK_InsertCellValues.xlsx": NO_STYLES,
    "calamine__nonstandard-xml-ns-prefix.xlsx": NO_STYLES,
    "calamine__inlineStr_cdata.xlsx": NO_STYLES,
    "tika__testDataConnections.xlsx": NO_STYLES,
    "readxl__iris-google-doc.xlsx": UNNAMED_FONT,
    "exceljs__google-sheets.xlsx": UNNAMED_FONT,
    "roo__boolean-from-google-sheets.xlsx": UNNAMED_FONT,
    "closedxml__InvalidFirstPageNumber.xlsx": UNNAMED_FONT,
    "excelize__Book1.xlsx": (r"column 6: 13.0 |merges \['A6'\], model \[\]",
                             "a column without a width: openpyxl's own 13, the model the sheet's default; "
                             "a merge of one cell, which merges nothing"),
}


@pytest.mark.parametrize("path", PACKAGES, ids=IDS)
def test_formats_and_layout_read_as_openpyxl_reads_them(path):
    """Every package openpyxl reads: each cell's font, fill, borders, number format and
    alignment (colours where the package gives a palette index), column widths, row
    heights, merged ranges, frozen panes, hyperlinks and comments, as openpyxl reads them."""
    from test_xlsx_properties import cell_format_problems, layout_problems
    name = os.path.basename(path)
    if name in REFUSED:
        pytest.skip("qvorn refuses it")
    values_book, document = peer_book_and_dump(path)
    problems = cell_format_problems(document, values_book, peer_colors_only=True) + layout_problems(document, values_book)
    assert_as_listed(name, problems, FORMAT_DIFFERENCES)


PANES = ["bottomRight", "topRight", "bottomLeft", "topLeft"]
# What each side takes for a setting the package leaves out: ours, openpyxl's.
DEFAULT_MARGINS = ((53.85816 / 72, 53.85816 / 72, 70.866 / 72, 70.866 / 72, 36.85032 / 72, 36.85032 / 72),
                   (0.75, 0.75, 1.0, 1.0, 0.5, 0.5))


def cell_name(row, col):
    return "%s%d" % (get_column_letter(col + 1), row + 1)


def header_sections(item):
    """openpyxl's header or footer as our three sections, or None where a section has
    font, size or colour codes openpyxl takes apart (not compared)."""
    sections = []
    for part in (item.left, item.center, item.right):
        if part.font or part.size or part.color:
            return None
        sections.append(part.text or "")
    return tuple(sections)


def settings_differences(ws, sheet):
    """The sheet view (flags, zoom, pane, selections), margins, page setup, print options,
    outline positions, header and footer and page breaks where openpyxl reads them from
    the package, against our dump's sheet."""
    differences = []

    def check(what, peer, ours):
        if peer != ours:
            differences.append("%s %s: openpyxl %r, ours %r" % (ws.title, what, peer, ours))

    view, window = ws.sheet_view, sheet["worksheet_window"]
    for attribute, field, default in (("showGridLines", "DisplayGridlines", True),
                                      ("showRowColHeaders", "DisplayHeadings", True),
                                      ("showZeros", "DisplayZeros", True), ("showFormulas", "DisplayFormulas", False),
                                      ("tabSelected", "TabSelected", False)):
        value = getattr(view, attribute)
        check(attribute, bool(default if value is None else value), bool(window[field]))
    if view.zoomScale is not None and 10 <= view.zoomScale <= 400:
        check("zoomScale", view.zoomScale, window["NormalViewZoom"])
    if view.topLeftCell and range_boundaries(view.topLeftCell)[1] <= MODEL_ROWS:
        check("topLeftCell", view.topLeftCell.replace("$", ""),
              cell_name(window["ScrollRow"], window["ScrollColumn"]))
    pane = view.pane
    ours_pane = window["Pane"]
    if pane is not None and (pane.xSplit or pane.ySplit):
        frozen = pane.state in ("frozen", "frozenSplit")
        if frozen:
            check("frozen pane", (1, int(pane.xSplit or 0), int(pane.ySplit or 0)),
                  (ours_pane["Type"], ours_pane["FrozenColumns"], ours_pane["FrozenRows"]))
        else:
            check("split pane", (2, int((pane.xSplit or 0) / 20), int((pane.ySplit or 0) / 20)),
                  (ours_pane["Type"], ours_pane["SplitVerticalX"], ours_pane["SplitHorizontalY"]))
        check("active pane", pane.activePane or "topLeft", PANES[ours_pane["ActivePaneID"]])
    peer_selections = [(s.pane or "topLeft", (s.activeCell or "A1").replace("$", ""))
                       for s in view.selection if s.activeCell is None or range_boundaries(s.activeCell)[1] <= MODEL_ROWS]
    # openpyxl gives a view without selections one of A1 in the upper left pane.
    ours_selections = [(PANES[s["Pane"]], cell_name(s["ActiveRow"], s["ActiveColumn"])) for s in window["Selections"]]
    if len(view.selection) <= 4 and [p for p in peer_selections if p != ("topLeft", "A1")] != \
            [p for p in ours_selections if p != ("topLeft", "A1")]:
        check("selections", peer_selections, ours_selections)
    setup = sheet["page_setup"]
    m = ws.page_margins
    peer_margins = tuple(round(x, 6) for x in (m.left, m.right, m.top, m.bottom, m.header, m.footer))
    ours_margins = tuple(round(setup[f] / 72, 6) for f in ("LeftMargin", "RightMargin", "TopMargin", "BottomMargin",
                                                          "HeaderMargin", "FooterMargin"))
    defaults = tuple(tuple(round(x, 6) for x in d) for d in DEFAULT_MARGINS)
    if (ours_margins, peer_margins) != defaults:
        check("margins", peer_margins, ours_margins)
    ps = ws.page_setup
    for attribute, field, convert in (("paperSize", "PageSize", int), ("scale", "ScalingFactor", int),
                                      ("fitToWidth", "FitToPagesWide", int), ("fitToHeight", "FitToPagesTall", int),
                                      ("horizontalDpi", "PrintResolution", int), ("verticalDpi", "PrintVResolution", int),
                                      ("copies", "PrintCopies", int)):
        value = getattr(ps, attribute)
        if value is not None and 0 <= int(value) <= 32767 and not (attribute == "scale" and not 10 <= int(value) <= 400):
            check(attribute, convert(value), setup[field])
    if ps.orientation in ("landscape", "portrait"):
        check("orientation", ps.orientation == "landscape", setup["PrintOrientation"] == 0)
    if ps.useFirstPageNumber and ps.firstPageNumber is not None:
        check("firstPageNumber", int(ps.firstPageNumber), setup["FirstPageNumber"])
    po = ws.print_options
    check("print options", (bool(po.horizontalCentered), bool(po.verticalCentered), bool(po.headings), bool(po.gridLines)),
          (bool(setup["CenterHorizontally"]), bool(setup["CenterVertically"]), bool(setup["PrintHeadings"]),
           bool(setup["PrintGridlines"])))
    outline = ws.sheet_properties.outlinePr
    if outline is not None:
        check("outline", (outline.summaryBelow is not False, outline.summaryRight is not False),
              (sheet["outline_settings"]["SummaryRow"] == 1, sheet["outline_settings"]["SummaryColumn"] == 1))
    fit = ws.sheet_properties.pageSetUpPr
    check("fit to page", bool(fit is not None and fit.fitToPage), setup["PrintZoom"] == 1)
    for item, fields in ((ws.oddHeader, ("LeftHeader", "CenterHeader", "RightHeader")),
                         (ws.oddFooter, ("LeftFooter", "CenterFooter", "RightFooter"))):
        sections = header_sections(item)
        if sections is not None:
            check("header or footer", sections, tuple(setup[f] for f in fields))
    check("row breaks", [b.id for b in ws.row_breaks.brk if 0 < b.id < MODEL_ROWS],
          [b["Row"] for b in sheet["h_page_breaks"]])
    check("column breaks", [b.id for b in ws.col_breaks.brk if 0 < b.id < MODEL_COLS],
          [b["Col"] for b in sheet["v_page_breaks"]])
    return differences


# Where our reading of views or print settings differs from openpyxl's for a reason.
NO_SECTION_CODES = (r"header or footer: openpyxl \('', '', ''\), ours \('', '[^']+', ''\)$",
                    "a header or footer without &L, &C or &R: openpyxl cannot parse it and drops it; we keep it "
                    "in the centre, where Excel prints it")
SETTINGS_DIFFERENCES = {
    "poi__ConditionalFormattingSamples.xlsx": NO_SECTION_CODES,
    "roo__numbers-export.xlsx": NO_SECTION_CODES,
    "exceljs__test-issue-880.xlsx": (r"header or footer: openpyxl \(.*'&G'\), ours \(.*'&G\\n'\)$",
                                     "a section ending in a line break: openpyxl drops the break"),
}


@pytest.mark.parametrize("path", PACKAGES, ids=IDS)
def test_views_and_print_settings_read_as_openpyxl_reads_them(path):
    """Every package openpyxl reads: each sheet's first view, margins, page setup, print
    options, outline positions, header and footer and page breaks as openpyxl reads them."""
    name = os.path.basename(path)
    if name in REFUSED:
        pytest.skip("qvorn refuses it")
    values_book, document = peer_book_and_dump(path)
    differences = []
    for ws, sheet in zip(values_book.worksheets, document["sheets"]):
        differences += settings_differences(ws, sheet)
    assert_as_listed(name, differences, SETTINGS_DIFFERENCES)
