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
from openpyxl.utils.cell import range_boundaries
from openpyxl.utils.datetime import CALENDAR_MAC_1904, CALENDAR_WINDOWS_1900, to_excel

from corpus import convert_to_xlsx, corpus_files, dump, run_qvorn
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
    strings, no future-function prefixes, upper case outside strings."""
    text = text.lstrip("=")
    parts = re.split(r'("(?:[^"]|"")*")', text)
    out = []
    for i, part in enumerate(parts):
        if i % 2 == 0:
            part = re.sub(r"\s+", "", part)
            part = re.sub(r"_xlfn\.|_xlws\.", "", part, flags=re.I).upper()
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
    our_sheets = [s["name"] for s in document["sheets"]]
    if peer_sheets != our_sheets:
        return ["sheets %r, openpyxl %r" % (our_sheets, peer_sheets)], (0, 0)
    theirs = kept = 0
    for sheet, values_ws in zip(document["sheets"], values_book.worksheets):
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
# 1). Encrypted packages are not read yet.
UNREAD_BY_OPENPYXL = {
    "calamine__issue252.xlsx": "package entry xl/_rels/workbook.xml.rels",
    "calamine__issue_530.xlsx": ("read", 1, 54),
    "calamine__minimal_package.xlsx": ("read", 1, 6986),
    "calamine__pass_protected.xlsx": "a password-protected .xlsx package",
    "calamine__strict_iso_paths.xlsx": ("read", 1, 1368),
    "edr__EmptyZipFile.xlsx": "the package holds no workbook part",
    "edr__Test_git_issue_250_richtext.xlsx": ("read", 1, 1),
    "edr__Test_git_issue_301_IgnoreCase.xlsx": ("read", 1, 71),
    "edr__Test_git_issue_385_backslash.xlsx": ("read", 1, 71),
    "edr__Test_num_double_date_bool_string.xlsx": ("read", 3, 153),
    "edr__agile_AES256_SHA512_CBC_pwd_password.xlsx": "a password-protected .xlsx package",
    "edr__agile_DES_MD5_CBC_pwd_password.xlsx": "a password-protected .xlsx package",
    "edr__standard_AES128_SHA1_ECB_pwd_password.xlsx": "a password-protected .xlsx package",
    "edr__strict-NoDimensionOrCellReferenceAttribute.xlsx": ("read", 2, 216),
    "excelize__BadWorkbook.xlsx": ("read", 0, 0),
    "excelize__encryptAES.xlsx": "a password-protected .xlsx package",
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
    "poi__extenxls_pwd123.xlsx": "a password-protected .xlsx package",
    "poi__invalid.xlsx": "the package holds no workbook part",
    "poi__picture.xlsx": ("read", 3, 20),
    "poi__poc-xmlbomb.xlsx": "xl/sharedStrings.xml, line 2: a document",
    "poi__protected_passtika.xlsx": "a password-protected .xlsx package",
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
    "xlsxpopulate__in.xlsx": "a password-protected .xlsx package",
}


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
    if name in KNOWN_DIFFERENCES:
        pattern, why = KNOWN_DIFFERENCES[name]
        assert differences, "listed as differing (%s), but now the same" % why
        assert all(re.search(pattern, line) for line in differences), differences[:10]
    else:
        assert differences == []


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
        assert result.returncode == 1, stderr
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


def kept_parts(document, path):
    """The parts beside the cells as the package can carry them, by name: workbook and
    sheet protection (a sheet's when it is protected), tab colours, AutoFilters whose
    _FilterDatabase range decodes (without the filter mode and a top-N filter's computed
    value, which the package does not hold), the rules of data validations and conditional
    formats whose formulas decode (without a format's BIFF flags, which the package does not
    hold), and rich-text runs by cell: the text with each run's start and font properties."""
    ranges = {n["sheet"]: n["formula"] for n in document["defined_names"] if n["name"] == "_FilterDatabase"}
    parts = {"workbook protection": document["protection"]}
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
    files are not counted: the package's external links are not read yet); and the parts
    beside the cells (kept_parts)."""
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
                    # References into other files need the package's external links,
                    # not read yet: those formulas are not counted.
                    counted = "[" not in cell[5]
                    formulas += counted
                    if back is not None and back[5] is None and without_formula(cell) == back:
                        dropped += counted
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
        assert [s.name for s in book.sheets()] == [ws.title[:31] for ws in values_book.worksheets], path
        for sheet, ws in zip(book.sheets(), values_book.worksheets):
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
    books = openpyxl_books(path)
    if books is None:
        pytest.skip("openpyxl cannot open the package")
    status, document, errors = dump(path, 65001, all_objects=True)
    assert status == 0, errors
    values_book = books[1]
    if [ws.title for ws in values_book.worksheets] != [s["name"] for s in document["sheets"]]:
        pytest.skip("openpyxl reads other sheets")
    for index, ws in enumerate(values_book.worksheets):
        peer = peer_sheet_objects(ws)
        ours = our_sheet_objects(document, index, peer[2], peer[3], peer[4])
        assert ours == peer, ws.title
