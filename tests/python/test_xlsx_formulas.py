"""Formulas and defined names in the .xlsx packages qvorn writes. Every corpus file whose
dump shows a formula cell or a defined name is converted by one batch `qvorn convert`
per file code page; then

- openpyxl reads back each formula as `qvorn dump` shows it, after the normalisation
  below, and the package holds exactly the formulas it can (the others keep their values);
- the defined names read back with their scopes and texts;
- LibreOffice, made to recalculate every .xlsx it opens, shows at the formula cells of
  each first sheet what it shows for the original (one soffice run for all files).

Normalisation of the dump's text to the package's:
- "_xlfn." is dropped before the later functions this format has built in (IFERROR,
  SUMIFS, ...), which the binary files keep as add-in names;
- a reference into another file names the file by the number of the package's external
  link whose relationship points at it: "[Book.xls]S!A1" and "'dir\\[Book.xls]S'!A1" as
  "[1]S!A1" and "'[1]S'!A1", a name "'dir\\Book.xls'!Name" as "[1]!Name";
- a formula that cannot be written (the decoder's marker, a reference into a file the
  package has no link for, a sheet the package does not hold) leaves its cell with the
  value alone;
- the cells of an array formula after its first, and of a data table, hold values alone:
  the first cell's range must cover them;
- openpyxl 3.0 keeps no data table attributes, so those are read from the sheet XML;
- openpyxl moves the print area and titles into its sheets, so the built-in names are
  read from xl/workbook.xml;
- the names of BIFF2 to BIFF4 files refer to their one sheet without naming it: the
  package names it, and the test takes that away again.
"""

import json
import os
import posixpath
import re
import xml.etree.ElementTree as ET
import urllib.parse
import zipfile

import pytest
from openpyxl import load_workbook

from corpus import convert_to_xlsx, corpus_files, dumped_worksheets, file_code_page_for, libreoffice_csv, run_qvorn
from test_write_corpus import csv_cells, formula_places

FILES = corpus_files()
IDS = [os.path.relpath(f, os.path.dirname(os.path.dirname(f))) for f in FILES]
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
RELATIONSHIP = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"

LATER_FUNCTIONS = ["AVERAGEIFS", "AVERAGEIF", "COUNTIFS", "CUBEKPIMEMBER", "CUBEMEMBERPROPERTY", "CUBEMEMBER",
                   "CUBERANKEDMEMBER", "CUBESETCOUNT", "CUBESET", "CUBEVALUE", "IFERROR", "SUMIFS"]
LATER = re.compile(r"_xlfn\.(%s)\(" % "|".join(LATER_FUNCTIONS), re.IGNORECASE)
STRING = re.compile(r'"(?:[^"]|"")*"')
ERROR = re.compile(r"#(?:NULL!|DIV/0!|VALUE!|REF!|NAME\?|NUM!|N/A)", re.IGNORECASE)
QUOTED_PREFIX = re.compile(r"'((?:[^']|'')*)'!")
BARE_PREFIX = re.compile(r"([\w.\\:]+)!")
PREFIXED_BUILT_INS = {"Consolidate_Area", "Criteria", "Extract", "Print_Area", "Print_Titles", "Sheet_Title",
                      "_FilterDatabase"}

# Files whose first sheet LibreOffice shows differently at formula cells once it
# recalculates our package, with the reason. A difference not listed fails, and so
# does a listed file that now matches.
RECALCULATED_DIFFERENCES = {
    "edr__Test_git_issue_466_biff3.xls": "LibreOffice reads the original's formulas as Err:508; ours show the "
                                         "cached #NAME? and #REF! (a formula that does not decode keeps its value)",
    "deb-astap__1476_areas.xls": "LibreOffice reads the original's formulas as Err:508; ours calculate",
    "sheetjs__biff5-named_ranges_2011.xls": "LibreOffice reads the original's formulas as Err:508; ours give the "
                                            "cached #NAME?",
    "calamine__ptgexp-truncated-operand.xls": "CELL(\"filename\") names the file LibreOffice opened",
    "sheetjs__biff5-defined_names_simple.xls": "LibreOffice does not find the original's sheet-qualified name "
                                               "(#NAME?); ours gives the cached 0",
    "sheetjs__biff5-number_format.xls": "NumFmt is a macro of the file's VBA, which no package holds",
    "sheetjs__biff5-number_format_estonian.xls": "NumFmt is a macro of the file's VBA, which no package holds",
    "sheetjs__biff5-number_format_greek.xls": "NumFmt is a macro of the file's VBA, which no package holds",
    "sheetjs__biff5-number_format_vietnamese.xls": "NumFmt is a macro of the file's VBA, which no package holds",
    "sheetjs__biff5-numfmt_1_russian.xls": "NumFmt is a macro of the file's VBA, which no package holds",
    "sheetjs__number_format.xls": "NumFmt is a macro of the file's VBA, which no package holds",
    "deb-python3-drslib__CMIP5_archive_size_template.xls": "references into another file: LibreOffice computes the "
                                                           "cells it can from the cached copy of that file's cells, "
                                                           "as for the original, but shows #REF! or #DIV/0! where "
                                                           "it shows Err:520 for the original",
    "deb-python3-pyspectral__MSG_SEVIRI_Spectral_Response_Characterisation.XLS":
        "an add-in's function LibreOffice cannot call: #NAME? for ours, Err:511 for the original",
    "poi__FormulaEvalTestData.xls": "LibreOffice's OOXML reader refuses the intersection of parenthesised "
                                    "ranges (Err:509) that its .xls reader takes",
    "poi__StringContinueRecords.xls": "a name whose reference was deleted (Param!#REF!): LibreOffice gives #NAME? "
                                      "where the cached result is #REF!",
    "sheetjs__LONumbers.xls": "LibreOffice gives a recalculated =B37 the time format of B37 (AM for 1)",
    "sheetjs__formula_stress_test.xls": "GETPIVOTDATA needs the pivot table, which the package does not hold",
    "gnumeric__dbfuns.xls": "GETPIVOTDATA needs the pivot table, which the package does not hold; the cells "
                            "that check its results show #REF! too",
}


def link_path(target):
    """The path formulas spell for an external link's relationship target."""
    path = urllib.parse.unquote(target)
    if path.startswith("file:///"):
        path = path[len("file:///"):]
    elif path.startswith("file://"):
        path = "//" + path[len("file://"):]
    return path.replace("/", "\\")


def package_links(archive):
    """{path as formulas spell it, lower-cased: link number} of the package's external links."""
    book = ET.fromstring(archive.read("xl/workbook.xml"))
    ids = [e.get(RELATIONSHIP + "id") for e in book.iter(MAIN + "externalReference")]
    rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(archive.read("xl/_rels/workbook.xml.rels"))}
    links = {}
    for number, rid in enumerate(ids, 1):
        part = posixpath.join("xl", rels[rid])
        link_rels = ET.fromstring(archive.read(posixpath.join(posixpath.dirname(part), "_rels",
                                                              posixpath.basename(part) + ".rels")))
        target = [r.get("Target") for r in link_rels if r.get("TargetMode") == "External"][0]
        links.setdefault(link_path(target).lower(), number)
    return links


def linked(text, links):
    """The text with each reference into a linked file naming its link ("[N]"); the
    references into files without a link keep their "[".
    """
    def quoted(match):
        inner = match.group(1).replace("''", "'")
        if inner.lower() in links:
            return "[%d]!" % links[inner.lower()]
        directory, bracket, rest = inner.partition("[")
        file, close, sheet = rest.partition("]")
        number = links.get((directory + file).lower())
        if not bracket or not close or number is None:
            return match.group(0)
        return "'[%d]%s'!" % (number, sheet.replace("'", "''"))

    def bare(match):
        number = links.get(match.group(1).lower())
        return "[%d]" % number if number is not None else match.group(0)

    def book_name(match):
        number = links.get(match.group(1).lower())
        return match.group(0) if number is None else "%s[%d]!" % (match.group(0)[0], number)

    pieces = re.split(r'("(?:[^"]|"")*")', text)
    for i in range(0, len(pieces), 2):
        piece = QUOTED_PREFIX.sub(quoted, pieces[i])
        piece = re.sub(r"\[(?!\d+\])([^\]]*)\]", bare, piece)
        pieces[i] = re.sub(r"[^\w.\\:\]'!]([\w.\\]+)!", book_name, piece)
    return "".join(pieces)


def expected_text(text, links=None):
    return LATER.sub(lambda m: m.group(1) + "(", linked(text, links or {}))


def unwritable(text, sheets, links=None):
    """Why the package cannot hold the formula, or None."""
    if not text.startswith("="):
        return "does not decode"
    body = linked(ERROR.sub("#E", STRING.sub('""', text)), links or {})
    # The sheets of linked files are the files' own.
    body = re.sub(r"'\[\d+\](?:[^']|'')*'!|\[\d+\][\w.:]*!", "", body)
    if "[" in body:
        return "refers to another file"
    prefixes = [q.replace("''", "'") for q in QUOTED_PREFIX.findall(body)]
    prefixes += BARE_PREFIX.findall(QUOTED_PREFIX.sub("", body))
    for prefix in prefixes:
        if any(part.lower() not in sheets for part in prefix.split(":")):
            return "names a sheet the package does not hold"
    return None


def escaped(text):
    """Text as the package holds it: the controls XML cannot carry as _xHHHH_."""
    return re.sub(r"[\x00-\x08\x0b\x0c\x0e-\x1f]", lambda m: "_x%04X_" % ord(m.group()), text)


def dump_all(path):
    result = run_qvorn(["dump", "--all", path], 65001, file_code_page=file_code_page_for(path))
    return json.loads(result.stdout.decode("utf-8")) if result.returncode == 0 else None


def has_formulas(document):
    return document is not None and (document["defined_names"] or any(
        len(cell) > 5 for sheet in document["sheets"] for cell in sheet["cells"]))


@pytest.fixture(scope="module")
def converted(tmp_path_factory):
    """{original: (package, dump document)} for every file with formulas or names."""
    documents = {path: dump_all(path) for path in FILES}
    with_formulas = [path for path, document in documents.items() if has_formulas(document)]
    packages = {path: (package, documents[path])
                for path, (package, _) in convert_to_xlsx(with_formulas, tmp_path_factory.mktemp("xlsx")).items()}
    assert len(packages) > 60
    return packages


def cell_name(row, col):
    letters = ""
    col += 1
    while col:
        col, rest = divmod(col - 1, 26)
        letters = chr(65 + rest) + letters
    return "%s%d" % (letters, row + 1)


def position(name):
    match = re.fullmatch(r"([A-Z]+)(\d+)", name)
    col = 0
    for letter in match.group(1):
        col = col * 26 + ord(letter) - 64
    return int(match.group(2)) - 1, col - 1


def covers(ref, row, col):
    first, _, last = ref.partition(":")
    (r0, c0), (r1, c1) = position(first), position(last or first)
    return r0 <= row <= r1 and c0 <= col <= c1


def sheet_formulas(archive, index):
    """{cell reference: <f> element} of the package's sheet at `index`."""
    tree = ET.fromstring(archive.read("xl/worksheets/sheet%d.xml" % (index + 1)))
    return {c.get("r"): c.find(MAIN + "f") for c in tree.iter(MAIN + "c") if c.find(MAIN + "f") is not None}


def table_problem(text, element):
    """What the data table element says differently from the dump's TABLE(...) text."""
    first, second = text[len("=TABLE("):-1].split(",")
    a = element.attrib
    if first and second:
        want = {"dt2D": "1", "r1": first, "r2": second}
    elif first:
        want = {"dtr": "1", "r1": first}
    else:
        want = {"r1": second}
    got = {k: a[k] for k in ("dt2D", "dtr", "r1", "r2") if k in a and a[k] not in ("0", "false")}
    return None if got == want else "data table %r for %s" % (got, text)


@pytest.mark.parametrize("path", FILES, ids=IDS)
def test_openpyxl_reads_the_formulas_dump_shows(path, converted):
    if path not in converted:
        return
    package, document = converted[path]
    book = load_workbook(package)
    sheets = {sheet["name"].lower() for sheet in document["sheets"]}
    problems = []
    with zipfile.ZipFile(package) as archive:
        links = package_links(archive)
        for sheet, (index, ours) in zip(book.worksheets, dumped_worksheets(document, book)):
            elements = sheet_formulas(archive, index)
            arrays = [(r, e.get("ref")) for r, e in elements.items() if e.get("t") == "array"]
            tables = [(r, e) for r, e in elements.items() if e.get("t") == "dataTable"]
            for row, col, _, _, _, *formula in ours["cells"]:
                if not formula:
                    continue
                text, where = formula[0], cell_name(row, col)
                got = sheet.cell(row + 1, col + 1).value
                element = elements.get(where)
                reason = unwritable(text, sheets, links)
                owner = [first for first, ref in arrays if covers(ref, row, col)]
                if reason is not None:
                    if element is not None:
                        problems.append("%s!%s: %s written though it %s" % (ours["name"], where, text, reason))
                elif text.startswith("=TABLE("):
                    table = [e for first, e in tables if covers(e.get("ref"), row, col)]
                    if not table:
                        problems.append("%s!%s: no data table holds %s" % (ours["name"], where, text))
                    elif element is not None and table_problem(text, element):
                        problems.append("%s!%s: %s" % (ours["name"], where, table_problem(text, element)))
                elif owner and owner[0] != where:
                    if element is not None:
                        problems.append("%s!%s: an array's later cell holds a formula" % (ours["name"], where))
                    first = sheet[owner[0]].value
                    if first != expected_text(text, links):
                        problems.append("%s!%s: in an array of %r, dump %r" % (ours["name"], where, first, text))
                elif got != expected_text(text, links):
                    problems.append("%s!%s: openpyxl %r, dump %r" % (ours["name"], where, got, text))
    assert not problems, "\n".join(problems[:20])


def test_most_formulas_are_written(converted):
    """The corpus's formulas reach the packages: the few left out are explained, and
    references into other files are written with their links."""
    written = 0
    left_out = {}
    for path, (package, document) in converted.items():
        sheets = {sheet["name"].lower() for sheet in document["sheets"]}
        with zipfile.ZipFile(package) as archive:
            links = package_links(archive)
        for sheet in document["sheets"]:
            for _, _, _, _, _, *formula in sheet["cells"]:
                if formula:
                    reason = unwritable(formula[0], sheets, links)
                    if reason:
                        left_out.setdefault(reason, set()).add(os.path.basename(path))
                    else:
                        written += 1
    assert written > 20000
    assert not left_out.get("refers to another file"), left_out
    assert len(left_out.get("does not decode", ())) <= 5, left_out


@pytest.mark.parametrize("path", FILES, ids=IDS)
def test_defined_names_read_back(path, converted):
    if path not in converted:
        return
    package, document = converted[path]
    sheets = {sheet["name"].lower() for sheet in document["sheets"]}
    names = [sheet["name"] for sheet in document["sheets"]]
    with zipfile.ZipFile(package) as archive:
        tree = ET.fromstring(archive.read("xl/workbook.xml"))
        links = package_links(archive)
    want = {}
    for name in document["defined_names"]:
        if unwritable(name["formula"], sheets, links) or not name["name"]:
            continue
        scope = name["sheet"] - 1 if name["sheet"] else None
        key = (escaped(name["name"]).lower(), scope)
        if key not in want:  # a later name of the same scope is left out
            want[key] = (escaped(name["name"]), expected_text(name["formula"], links)[1:])
    # The names of the older files refer to their one sheet without naming it; the
    # package names it.
    older = None
    if os.path.basename(os.path.dirname(path)) in ("biff2", "biff3", "biff4") and len(names) == 1:
        older = ("'%s'!" % names[0].replace("'", "''")) if re.search(r"[^\w.]", names[0]) else names[0] + "!"
    got = {}
    for element in tree.iter(MAIN + "definedName"):
        scope = element.get("localSheetId")
        name = element.get("name")
        bare = name[len("_xlnm."):] if name.startswith("_xlnm.") else name
        if name.startswith("_xlnm.") and bare not in PREFIXED_BUILT_INS:
            bare = name
        text = element.text or ""
        if older:
            text = text.replace(older, "")
        got[(bare.lower(), int(scope) if scope is not None else None)] = (bare, text)
        if bare == "_FilterDatabase":
            assert element.get("hidden") == "1"
    # Local names scope the sheet at their position (no corpus file has a chart sheet
    # before a sheet with local names); names of sheets the package lacks are left out.
    assert got == {k: v for k, v in want.items() if k[1] is None or k[1] < len(names)}
    # openpyxl reads the workbook's names as the package holds them.
    book = load_workbook(package)
    for name in book.defined_names.definedName:
        bare = name.name[len("_xlnm."):] if name.name[len("_xlnm."):] in PREFIXED_BUILT_INS else name.name
        key = (bare.lower(), name.localSheetId)
        assert key in got and got[key][1] == (name.attr_text.replace(older, "") if older else name.attr_text), name.name


@pytest.fixture(scope="module")
def recalculated_csv(converted, tmp_path_factory):
    """LibreOffice's CSV of each original, and of its package recalculated, by path."""
    out = tmp_path_factory.mktemp("csv")
    links = tmp_path_factory.mktemp("inputs")
    profile = tmp_path_factory.mktemp("profile")
    (profile / "user").mkdir()
    # Always recalculate an .xlsx on loading, whatever the package caches.
    (profile / "user" / "registrymodifications.xcu").write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema">'
        '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">'
        '<prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item></oor:items>\n')
    inputs = {}
    for number, (path, (package, _)) in enumerate(sorted(converted.items())):
        original = links / ("%d-original%s" % (number, os.path.splitext(path)[1]))
        os.symlink(path, original)
        ours = links / ("%d-ours.xlsx" % number)
        os.symlink(package, ours)
        inputs[path] = (str(original), str(ours))
    texts = libreoffice_csv([f for pair in inputs.values() for f in pair], out, profile)
    return {path: (texts[original], texts[ours]) for path, (original, ours) in inputs.items()}


@pytest.mark.parametrize("path", FILES, ids=IDS)
def test_libreoffice_recalculates_what_the_original_shows(path, converted, recalculated_csv):
    if path not in converted:
        return
    theirs, mine = recalculated_csv[path]
    if theirs is None:
        return
    assert mine is not None, "LibreOffice does not convert our package"
    a, b = csv_cells(theirs), csv_cells(mine)
    # LibreOffice shows the original's cached truth values as numbers, its own as words.
    words = {"TRUE": "1", "FALSE": "0"}
    problems = ["%s: %r, the original shows %r" % (where, b.get(where), a.get(where))
                for where in sorted(formula_places(path, 65001))
                if a.get(where) not in (b.get(where), words.get(b.get(where)))]
    name = os.path.basename(path)
    if name in RECALCULATED_DIFFERENCES:
        assert problems, "listed as different but now matches: " + RECALCULATED_DIFFERENCES[name]
    else:
        assert not problems, "\n".join(problems[:20])
