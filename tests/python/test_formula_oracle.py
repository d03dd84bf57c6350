"""Formula texts against the peers as oracles, cell by cell.

Every corpus file with formulas is converted to .xlsx by ONE LibreOffice run; openpyxl
reads its formulas, and ours (`qvorn dump`, the 6th element of each formula cell) must
equal them after this normalisation:

- white space outside string constants is dropped (LibreOffice keeps no space tokens);
- letters keep their case against LibreOffice (function names, cell references and names
  are spelt alike); against Gnumeric, which upper-cases the names of a file's own (VBA)
  functions (=NUMFMT(B2) for the file's NumFmt), case is ignored;
- "$" absolute markers are kept: they must be the same (the relative and absolute flags
  of every reference are checked);
- the "_xlfn." prefix of later functions is dropped, in any case (.xls files call them
  through a name "_xlfn.IFERROR" that we show as the file has it, LibreOffice's .xlsx
  writes IFERROR), and Gnumeric's "_xlfngnumeric." too;
- quotes around sheet names are kept: they must be the same;
- a book's name in brackets is compared as "[]" (LibreOffice writes the .xlsx link
  number, "[1]Data!A1", where the file names the book, "[Budget.xls]Data!A1");
- TRUE() and FALSE() are TRUE and FALSE, and LibreOffice's "~" union is ",";
- numbers are compared by value (1E-10 and 0.0000000001);
- a formula of an array is compared at its first cell only (openpyxl shows the others
  as empty).

Every difference that remains must match one row of the expectation table of its peer:
(file, a pattern searched in "Sheet!A1: ours | theirs", why). A row that matches
nothing any more fails too, so the tables stay true.

Gnumeric is the second opinion: `ssconvert` makes the .xlsx of each file (it converts one
file per call; the calls run side by side), compared the same way.

The R1C1 texts are checked through SpreadsheetML: our `qvorn xml` of each file (formulas
in R1C1, as that format writes them) is read by Gnumeric and saved as .xlsx, whose A1
formulas must be ours. (LibreOffice's SpreadsheetML import is no oracle: it drops
comparisons and mangles sheet prefixes.)

A formula we cannot decode must still give the cell's cached value and the marker, never
a crash: every corpus file is dumped, and each marker's cell keeps its value."""

import concurrent.futures
import os
import re
import shutil
import subprocess

import openpyxl
import pytest

from corpus import corpus_files, dump, peer_environment, run_qvorn

PARALLEL = 4


# A function the peer writes by its 2010 name (VARP as _xlfn.VAR.P, CHIDIST as _xlfn.CHISQ.DIST.RT).
RENAMED = r"\| .*_xlfn\.[A-Z]+\.[A-Z0-9.]+\("

# An error constant argument of ours where the peer's text has an empty one.
DROPPED_ERROR = r": =.*(#NULL!|#DIV/0!|#VALUE!|#NAME\?).* \| .*(\(,|,,|,\)|\(\))"

# (file, or a pattern of file names; pattern in "Sheet!A1: ours | theirs"; why the texts
# differ and ours is right)
LIBREOFFICE_DIFFERENCES = [
    ("sheetjs__biff5-defined_names_simple.xls", r"\| .*#NAME\?",
     "LibreOffice loses BIFF5 names used in formulas (#NAME?)"),
    ("sheetjs__biff5-named_ranges_2011.xls", r"\| .*#NAME\?",
     "LibreOffice loses a BIFF5 name of another sheet (#NAME?)"),
    ("deb-python3-pyspectral__MSG_SEVIRI_Spectral_Response_Characterisation.XLS",
     r"EUM_DMExcel07\.xlam'!PCDOCSProfileInfo\(.* \| .*\(\[1\]!PCDOCSProfileInfo,",
     "an add-in function of another file: LibreOffice writes it as a union, '([1]!Name,arg)'"),
    ("deb-r-cran-gdata__latin-1.xls", r"\| =\(#NAME\?,",
     "a user function LibreOffice does not know: it writes '(#NAME?,B1,C1)'"),
    ("libxls__types.xls", r"\| =\(#NAME\?,", "a user function LibreOffice does not know: '(#NAME?,B4)'"),
    ("deb-python3-xlrd__namesdemo.xls", r"Sheet3!A6: #UNDECODED: unknown token, an extension for natural-language",
     "a natural-language label ('Dec' Profit): its text is the label cell's content, which the tokens do not hold; "
     "marked, with the cached value kept"),
    ("gnumeric__arrays.xls", r": =.*\b(\d+):(\d+)\b.* \| .*\$A\$?\1:\$IV\$?\2",
     "whole rows: we write 12:12 as Excel does, LibreOffice $A12:$IV12"),
    ("poi__FormulaEvalTestData.xls", r": =.*\b(\d+):(\d+)\b.* \| .*\$A\$?\1:\$IV\$?\2",
     "whole rows: we write 12:12 as Excel does, LibreOffice $A12:$IV12"),
    ("poi__FormulaEvalTestData.xls", r": =.*#N/A.* \| .*NA\(\)", "LibreOffice writes the #N/A constant as NA()"),
    ("poi__FormulaEvalTestData.xls", DROPPED_ERROR, "LibreOffice drops an error constant argument (the file holds it)"),
    ("poi__44958.xls", r": =TABLE\(", "data tables: LibreOffice writes its own MULTIPLE.OPERATIONS form per cell"),
    ("poi__testArraysAndTables.xls", r": =TABLE\(",
     "data tables: LibreOffice writes its own MULTIPLE.OPERATIONS form per cell"),
    ("gnumeric__arrays.xls", r"DataTable!.*: =TABLE\(",
     "data tables: LibreOffice writes its own MULTIPLE.OPERATIONS form per cell"),
    ("poi__50939.xls", r": =#REF!E2 ", "a reference through a deleted sheet: we write #REF!E2 as Excel, LibreOffice #REF!"),
    ("poi__ex45978-extraLinkTableSheets.xls", r": =.*Data!#REF!.* \| ",
     "a deleted 3-D cell: we write Data!#REF! as Excel, LibreOffice #REF!"),
    ("poi__60405.xls", r"Macro1!.*\| =#NAME!\(\)$",
     "a macro sheet: LibreOffice writes #NAME!() for every cell; ours names its functions and its commands "
     "(=SELECT(\"R1C1\"), =WINDOW.MAXIMIZE())"),
    ("sheetjs__formula_stress_test.xls", r": =PHONETIC\(C47\) \| =#NAME!\(C47\)",
     "LibreOffice does not know PHONETIC (function 360)"),
    ("sheetjs__formula_stress_test.xls", DROPPED_ERROR, "LibreOffice drops an error constant argument (the file holds it)"),
    ("sheetjs__formula_stress_test.xls", r": =HYPGEOMDIST\(.* \| =_xlfn\.HYPGEOM\.DIST\(",
     "LibreOffice renames HYPGEOMDIST to HYPGEOM.DIST with a fifth argument"),
    ("sheetjs__formula_stress_test.xls", r": =(JIS|YEN)\(C\d+\) \| =\(#NAME\?,C\d+\)",
     "a function the file calls through a name that LibreOffice does not know: '(#NAME?,C48)'"),
]

GNUMERIC_DIFFERENCES = [
    ("sheetjs__biff5-named_ranges_2011.xls", r": =SUM\(col\d_\) \| =SUM\('Cross-Sheet'!col\d_\)",
     "Gnumeric writes a sheet's own name with its sheet ('Cross-Sheet'!col2_) in that sheet's cells"),
    ("deb-python3-drslib__CMIP5_archive_size_template.xls", r"\| .*#REF!",
     "Gnumeric loses references to the other file (#REF!)"),
    ("deb-python3-pyspectral__MSG_SEVIRI_Spectral_Response_Characterisation.XLS", r": =.*!",
     "an add-in function of another file: Gnumeric drops the file"),
    ("deb-python3-xlrd__namesdemo.xls", r"Sheet3!A6: #UNDECODED: .* \| =#REF! Profit",
     "a natural-language label: Gnumeric loses it (#REF!), we mark it"),
    ("poi__50939.xls", r": =#REF!E2 ", "a reference through a deleted sheet: we write #REF!E2 as Excel, Gnumeric #REF!"),
    ("poi__ex45978-extraLinkTableSheets.xls", r": =.*Data!#REF!.* \| ",
     "a deleted 3-D cell: we write Data!#REF! as Excel, Gnumeric #REF!"),
    ("poi__FormulaEvalTestData.xls", RENAMED, "Gnumeric renames old functions to their 2010 names (MODE.SNGL, RANK.EQ...)"),
    ("poi__FormulaEvalTestData.xls", r"%", "Gnumeric parenthesises a percent (1000%%)"),
    ("poi__FormulaEvalTestData.xls", r": =.*\b([A-Z]+\d+):\1\b", "Gnumeric shortens D7:D7 to D7"),
    ("sheetjs__formula_stress_test.xls", RENAMED, "Gnumeric renames old functions to their 2010 names"),
    ("sheetjs__formula_stress_test.xls", r"\| .*\(\(", "Gnumeric doubles a union's parentheses"),
]

R1C1_DIFFERENCES = [
    ("poi__FormulaEvalTestData.xls", RENAMED, "Gnumeric renames old functions to their 2010 names (MODE.SNGL, RANK.EQ...)"),
    ("poi__FormulaEvalTestData.xls", r"%", "Gnumeric parenthesises a percent (1000%%)"),
    ("poi__FormulaEvalTestData.xls", r": =.*\b([A-Z]+\d+):\1\b", "Gnumeric shortens D7:D7 to D7"),
    ("sheetjs__formula_stress_test.xls", RENAMED, "Gnumeric renames old functions to their 2010 names"),
]


def normalise(text, any_case=False):
    out = []
    for i, part in enumerate(re.split(r'("(?:[^"]|"")*")', text)):
        if i % 2:
            out.append(part)
            continue
        part = re.sub(r"(?i)_xlfn(gnumeric)?\.", "", re.sub(r"\s+", "", part))
        if any_case:
            part = part.upper()
        part = re.sub(r"\[[^\]]*\]", "[]", part)
        part = part.replace("TRUE()", "TRUE").replace("FALSE()", "FALSE").replace("~", ",")
        # numbers by their value: 1E-10 and 0.0000000001 are one constant
        part = re.sub(r"(?<![A-Za-z0-9$.])\d+(\.\d+)?([Ee][+-]?\d+)?", lambda m: repr(float(m.group(0))), part)
        out.append(part)
    return "".join(out)


def cell_name(place):
    row, col = place
    letters = ""
    col += 1
    while col:
        col, d = divmod(col - 1, 26)
        letters = chr(65 + d) + letters
    return "%s%d" % (letters, row + 1)


def parallel(function, items):
    with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
        return list(pool.map(function, items))


@pytest.fixture(scope="module")
def dumps():
    """Each corpus file's dump: path -> (exit status, document)."""
    files = corpus_files()
    return dict(zip(files, parallel(lambda p: dump(p, 65001)[:2], files)))


@pytest.fixture(scope="module")
def ours(dumps):
    """path -> {sheet: {(row, col): formula text}} for the files with formulas."""
    result = {}
    for path, (code, document) in dumps.items():
        if code != 0:
            continue
        sheets = {}
        for sheet in document["sheets"]:
            cells = {(c[0], c[1]): c[5] for c in sheet["cells"] if len(c) > 5}
            if cells:
                sheets[sheet["name"]] = cells
        if sheets:
            result[path] = sheets
    assert len(result) > 50
    return result


def theirs(xlsx):
    try:
        book = openpyxl.load_workbook(xlsx)
    except Exception:  # openpyxl cannot read every .xlsx Gnumeric writes (comments, charts)
        return None
    sheets = {}
    for sheet in book.worksheets:
        cells = {}
        for row in sheet.iter_rows():
            for cell in row:
                value = cell.value
                value = getattr(value, "text", value)  # an array formula in later openpyxl
                if isinstance(value, str) and value.startswith("="):
                    cells[(cell.row - 1, cell.column - 1)] = value
        sheets[sheet.title] = cells
    return sheets


@pytest.fixture(scope="module")
def copies(ours, tmp_path_factory):
    """Numbered copies of the files with formulas (the corpus stays untouched, and the
    converters' outputs cannot collide): path -> copy."""
    work = tmp_path_factory.mktemp("inputs")
    result = {}
    for number, path in enumerate(sorted(ours)):
        copy = work / ("%03d%s" % (number, os.path.splitext(path)[1].lower()))
        shutil.copyfile(path, copy)
        result[path] = copy
    return result


@pytest.fixture(scope="module")
def libreoffice(copies, tmp_path_factory):
    out = tmp_path_factory.mktemp("libreoffice")
    profile = "file://" + str(tmp_path_factory.mktemp("profile"))
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx",
                    "--outdir", str(out)] + [str(c) for c in copies.values()],
                   capture_output=True, timeout=1800, check=True, env=peer_environment())
    return {path: theirs(out / (copy.stem + ".xlsx")) for path, copy in copies.items()}


def differences(ours_, theirs_, any_case=False):
    found = []
    for name, cells in ours_.items():
        other = theirs_.get(name, {})
        for place, text in sorted(cells.items()):
            if place not in other:
                continue  # the rest of an array, or a cell the peer gives no formula
            if normalise(text, any_case) != normalise(other[place], any_case):
                found.append("%s!%s: %s | %s" % (name, cell_name(place), text, other[place]))
    return found


def check_against(peer_texts, expected, any_case=False):
    """peer_texts: (file name, ours, the peer's formulas). Each difference must match a
    row of `expected`, and each row must match a difference."""
    unexplained, used = [], set()
    compared = 0
    for name, ours_, theirs_ in peer_texts:
        compared += sum(1 for sheet, cells in ours_.items() for place in cells if place in theirs_.get(sheet, {}))
        for found in differences(ours_, theirs_, any_case):
            rows = [i for i, (file, pattern, _) in enumerate(expected)
                    if (file == name or re.fullmatch(file, name)) and re.search(pattern, found)]
            if rows:
                used.update(rows)
            else:
                unexplained.append(name + " " + found)
    assert compared > 1000
    stale = [expected[i][:2] for i in range(len(expected)) if i not in used]
    assert not unexplained, "\n".join(unexplained[:60])
    assert not stale, "these expected differences are gone: remove them from the table %s" % stale


def test_corpus_formulas_match_libreoffice(ours, libreoffice):
    def texts():
        for path in sorted(ours):
            assert libreoffice[path] is not None, "LibreOffice did not convert " + os.path.basename(path)
            yield os.path.basename(path), ours[path], libreoffice[path]
    check_against(texts(), LIBREOFFICE_DIFFERENCES)


def test_corpus_formulas_match_gnumeric(ours, copies, tmp_path):
    paths = sorted(ours)

    def convert(path):
        xlsx = tmp_path / (copies[path].stem + ".xlsx")
        subprocess.run(["ssconvert", str(copies[path]), str(xlsx)], capture_output=True, timeout=300,
                       env=peer_environment())
        return theirs(xlsx) if xlsx.exists() else None

    converted = parallel(convert, paths)
    # openpyxl cannot read all of Gnumeric's files: those are left to LibreOffice
    assert sum(1 for c in converted if c is not None) > len(paths) // 2
    check_against(((os.path.basename(p), ours[p], c) for p, c in zip(paths, converted) if c is not None),
                  GNUMERIC_DIFFERENCES, any_case=True)


def test_r1c1_formulas_through_spreadsheetml(ours, copies, tmp_path):
    paths = sorted(ours)

    def convert(path):
        xml = tmp_path / (copies[path].stem + ".xml")
        xlsx = tmp_path / (copies[path].stem + ".xlsx")
        result = run_qvorn(["xml", path, "-o", str(xml)], 65001)
        assert result.returncode == 0, result.stderr
        subprocess.run(["ssconvert", str(xml), str(xlsx)], capture_output=True, timeout=300, env=peer_environment())
        return theirs(xlsx) if xlsx.exists() else None

    converted = parallel(convert, paths)
    for path, c in zip(paths, converted):
        assert c is not None, "Gnumeric did not read our SpreadsheetML of " + os.path.basename(path)
    check_against(((os.path.basename(p), ours[p], c) for p, c in zip(paths, converted)), R1C1_DIFFERENCES,
                  any_case=True)


# Formulas the decoder still cannot read, by the marker's reason: each has a cause in the
# file (what it lacks), and no other marker may appear.
UNDECODED = {
    # 'Dec' Profit: the label's text is the content of the label cell, not in the tokens
    "deb-python3-xlrd__namesdemo.xls": {"unknown token, an extension for natural-language labels or pivot names"},
    # a name of another file inside the early external sheet scope tokens
    "edr__Test_git_issue_466_biff3.xls": {"external sheet scope of an early version"},
}


def test_undecoded_formulas_keep_their_value_and_say_why(dumps):
    """Every corpus file reads; a cell whose formula cannot be decoded has the marker and
    its cached value."""
    found = {}
    for path, (code, document) in dumps.items():
        assert code == 0 or document is None
        if code != 0:
            continue
        for sheet in document["sheets"]:
            for row, col, kind, value, *rest in sheet["cells"]:
                if len(rest) > 1 and rest[1].startswith("#UNDECODED: "):
                    assert kind != "empty" and value is not None, (path, row, col)
                    reason = re.sub(r" (\d+ )?\(token.*", "", rest[1][len("#UNDECODED: "):])
                    found.setdefault(os.path.basename(path), set()).add(reason)
    assert found == UNDECODED
