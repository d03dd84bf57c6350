"""Formula texts against LibreOffice: every corpus file with formulas is converted to
.xlsx by LibreOffice (one soffice run per 200 files), its formulas are read with
openpyxl, and ours (qvorn dump) are compared cell by cell after a normalisation:

- white space outside string constants is dropped (LibreOffice keeps no space tokens);
- letters outside string constants are compared without regard to case (function
  names, cell references);
- the "_xlfn." prefix of later functions is dropped (.xlsx writes it, .xls files do not
  always);
- quotes around sheet names and file names are dropped ('My sheet'!A1 and My sheet!A1);
- a book's name in brackets is compared as "[]" (LibreOffice writes the .xlsx link
  number, "[1]Data!A1", where the file names the book, "[Budget.xls]Data!A1");
- TRUE() and FALSE() are TRUE and FALSE, and LibreOffice's "~" union is ",";
- numbers are compared by value (1E-10 and 0.0000000001);
- a formula of an array is compared at its first cell only (openpyxl shows the others
  as empty).

Every difference that remains is explained in EXPECTED_DIFFERENCES, file by file.

The R1C1 texts are checked the same way through SpreadsheetML: our `qvorn xml` of each
file (formulas in R1C1, as that format writes them) is read by Gnumeric and saved as
.xlsx, whose A1 formulas must be ours; differences in R1C1_DIFFERENCES. (LibreOffice's
SpreadsheetML import is no oracle: it drops comparisons and mangles sheet prefixes.)

Gnumeric is the second opinion: ssconvert makes the .xlsx of each file, compared the same
way (its "_xlfngnumeric." prefix dropped too), its differences in GNUMERIC_DIFFERENCES."""

import os
import re
import shutil
import subprocess

import openpyxl
import pytest

from corpus import corpus_files, dump, peer_environment, run_qvorn

LIBREOFFICE_RUN = 200

# file -> why its formulas differ from LibreOffice's, for the cells that do.
EXPECTED_DIFFERENCES = {
    "sheetjs__biff5-defined_names_simple.xls": "LibreOffice loses BIFF5 names used in formulas (#NAME?)",
    "sheetjs__biff5-named_ranges_2011.xls": "LibreOffice loses a BIFF5 name of another sheet (#NAME?)",
    "deb-python3-pyspectral__MSG_SEVIRI_Spectral_Response_Characterisation.XLS":
        "an add-in function of another file: LibreOffice writes it as a union, '([1]!Name,arg)'",
    "deb-python3-xlrd__namesdemo.xls": "one BIFF8 extended token (0x18) we leave undecoded",
    "deb-r-cran-gdata__latin-1.xls": "a user function LibreOffice does not know: '(#NAME?,B1,C1)'",
    "libxls__types.xls": "a user function LibreOffice does not know: '(#NAME?,B4)'",
    "gnumeric__arrays.xls": "whole rows: we write 12:12 as Excel does, LibreOffice $A12:$IV12",
    "gnumeric__dbfuns.xls": "GETPIVOTDATA written as a fixed-count function: we refuse it, LibreOffice takes 2",
    "poi__44958.xls": "data tables: LibreOffice writes its own MULTIPLE.OPERATIONS form per cell",
    "poi__testArraysAndTables.xls": "data tables: LibreOffice writes its own MULTIPLE.OPERATIONS form per cell",
    "poi__50939.xls": "a reference through a deleted sheet: we write #REF!E2 as Excel, LibreOffice #REF!",
    "poi__ex45978-extraLinkTableSheets.xls": "a deleted 3-D cell: we write Data!#REF! as Excel, LibreOffice #REF!",
    "poi__60405.xls": "a macro sheet: its commands we leave undecoded, LibreOffice writes #NAME!()",
    "poi__FormulaEvalTestData.xls": "whole rows (12:12 against $A12:$IV12) and a missing argument after #NAME?",
    "sheetjs__formula_stress_test.xls":
        "LibreOffice drops an error constant argument and renames HYPGEOMDIST to HYPGEOM.DIST",
}


GNUMERIC_DIFFERENCES = {
    "sheetjs__biff5-named_ranges_2011.xls": "Gnumeric writes a sheet's name with its sheet ('Cross-Sheet'!col1_)",
    "deb-python3-drslib__CMIP5_archive_size_template.xls": "Gnumeric loses references to the other file (#REF!)",
    "deb-python3-pyspectral__MSG_SEVIRI_Spectral_Response_Characterisation.XLS":
        "an add-in function of another file: Gnumeric drops the file",
    "deb-python3-xlrd__namesdemo.xls": "one BIFF8 extended token (0x18) we leave undecoded",
    "gnumeric__dbfuns.xls": "GETPIVOTDATA written as a fixed-count function: we refuse it, Gnumeric takes 2",
    "poi__50939.xls": "a reference through a deleted sheet: we write #REF!E2 as Excel, Gnumeric #REF!",
    "poi__ex45978-extraLinkTableSheets.xls": "a deleted 3-D cell: we write Data!#REF! as Excel, Gnumeric #REF!",
    "poi__FormulaEvalTestData.xls":
        "Gnumeric renames old functions to their 2010 names (MODE.SNGL, RANK.EQ...), parenthesises 1000%% "
        "and shortens D7:D7 to D7",
    "sheetjs__formula_stress_test.xls": "Gnumeric renames old functions to their 2010 names and doubles a union's parentheses",
}




R1C1_DIFFERENCES = {
    "poi__FormulaEvalTestData.xls": GNUMERIC_DIFFERENCES["poi__FormulaEvalTestData.xls"],
    "sheetjs__formula_stress_test.xls": "Gnumeric renames old functions to their 2010 names",
}


def normalise(text):
    out = []
    for i, part in enumerate(re.split(r'("(?:[^"]|"")*")', text)):
        if i % 2:
            out.append(part)
            continue
        part = re.sub(r"\s+", "", part).upper().replace("_XLFNGNUMERIC.", "").replace("_XLFN.", "")
        part = part.replace("'", "")
        part = re.sub(r"\[[^\]]*\]", "[]", part)
        part = part.replace("TRUE()", "TRUE").replace("FALSE()", "FALSE").replace("~", ",")
        # numbers by their value: 1E-10 and 0.0000000001 are one constant
        part = re.sub(r"(?<![A-Z0-9$.])\d+(\.\d+)?(E[+-]?\d+)?", lambda m: repr(float(m.group(0))), part)
        out.append(part)
    return "".join(out)


def our_formulas(path):
    code, document, _ = dump(path, 65001)
    if code != 0:
        return {}
    sheets = {}
    for sheet in document["sheets"]:
        cells = {(c[0], c[1]): c[5] for c in sheet["cells"] if len(c) > 5}
        if cells:
            sheets[sheet["name"]] = cells
    return sheets


@pytest.fixture(scope="module")
def converted(tmp_path_factory):
    ours = {}
    for path in corpus_files():
        formulas = our_formulas(path)
        if formulas:
            ours[path] = formulas
    work = tmp_path_factory.mktemp("inputs")
    out = tmp_path_factory.mktemp("xlsx")
    profile = "file://" + str(tmp_path_factory.mktemp("profile"))
    copies = {}
    for number, path in enumerate(sorted(ours)):
        copy = work / ("%03d.xls" % number)
        shutil.copyfile(path, copy)
        copies[path] = copy
    inputs = [str(c) for c in copies.values()]
    for start in range(0, len(inputs), LIBREOFFICE_RUN):
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx",
                        "--outdir", str(out)] + inputs[start:start + LIBREOFFICE_RUN],
                       capture_output=True, timeout=900, check=True, env=peer_environment())
    result = {}
    for path, copy in copies.items():
        xlsx = out / (copy.stem + ".xlsx")
        result[path] = (ours[path], theirs(xlsx) if xlsx.exists() else None)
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


def differences(ours, theirs_):
    found = []
    for name, cells in ours.items():
        other = theirs_.get(name, {})
        for place, text in sorted(cells.items()):
            if place not in other:
                continue  # the rest of an array, or a cell LibreOffice gives no formula
            if normalise(text) != normalise(other[place]):
                found.append((name, place, text, other[place]))
    return found


def check_against(peer_texts, explained):
    """peer_texts: (file name, ours, the peer's formulas); each file's differences must be
    explained in `explained`, and an explained file must still differ. Only cells the peer
    gives a formula are compared: the other cells of an array, and formulas a peer cannot
    parse, have none there."""
    unexplained = {}
    compared = 0
    for name, ours, theirs_ in peer_texts:
        compared += sum(1 for sheet, cells in ours.items() for place in cells if place in theirs_.get(sheet, {}))
        found = differences(ours, theirs_)
        if found and name not in explained:
            unexplained[name] = found[:5]
        if not found:
            assert name not in explained, name + " matches now: remove it from the table"
    assert compared > 1000
    assert not unexplained, unexplained


def test_corpus_formulas_match_libreoffice(converted):
    def texts():
        for path, (ours, theirs_) in sorted(converted.items()):
            assert theirs_ is not None, "LibreOffice did not convert " + os.path.basename(path)
            yield os.path.basename(path), ours, theirs_
    check_against(texts(), EXPECTED_DIFFERENCES)


def test_corpus_formulas_match_gnumeric(converted, tmp_path):
    def texts():
        for number, (path, (ours, _)) in enumerate(sorted(converted.items())):
            xlsx = tmp_path / ("%03d.xlsx" % number)
            subprocess.run(["ssconvert", path, str(xlsx)], capture_output=True, timeout=300, env=peer_environment())
            theirs_ = theirs(xlsx) if xlsx.exists() else None
            if theirs_ is not None:  # openpyxl cannot read all of Gnumeric's files
                yield os.path.basename(path), ours, theirs_
    check_against(texts(), GNUMERIC_DIFFERENCES)


def test_r1c1_formulas_through_spreadsheetml(converted, tmp_path):
    def texts():
        for number, (path, (ours, _)) in enumerate(sorted(converted.items())):
            xml = tmp_path / ("%03d.xml" % number)
            xlsx = tmp_path / ("%03d.xlsx" % number)
            result = run_qvorn(["xml", path, "-o", str(xml)], 65001)
            assert result.returncode == 0, result.stderr
            subprocess.run(["ssconvert", str(xml), str(xlsx)], capture_output=True, timeout=300,
                           env=peer_environment())
            theirs_ = theirs(xlsx) if xlsx.exists() else None
            assert theirs_ is not None, "Gnumeric did not read our SpreadsheetML of " + os.path.basename(path)
            yield os.path.basename(path), ours, theirs_
    check_against(texts(), R1C1_DIFFERENCES)


def test_python_sees_a_cells_formula():
    import qvorn
    path = [p for p in corpus_files() if p.endswith("deb-astap__1476_areas.xls")][0]
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    assert ctrl.Read(path) is True
    cells = ctrl.Worksheets(0).Cells
    cell = cells.Item(6, 4)
    assert cell.Formula == "=E6-stepsizeX/2"
    assert cell.FormulaR1C1 == "=R[-1]C-stepsizeX/2"
    assert cells.Item(3, 3).Formula == "=90/17.5"
    # A BIFF4 sheet keeps BIFF4 tokens: a new (BIFF8) formula cannot join them.
    with pytest.raises(qvorn.AutomationError) as info:
        cell.Formula = "=1"
    assert info.value.hresult == qvorn.E_INVALIDARG and "earlier file version" in str(info.value)
    assert cell.Formula == "=E6-stepsizeX/2" and cell.Value == pytest.approx(87.42857142857143)
    label = [(r, c) for r in range(50) for c in range(20) if cells.Item(r, c) is not None
             and cells.Item(r, c).Type == 4]
    assert label and cells.Item(*label[0]).Formula == ""


def test_python_puts_a_cells_formula():
    import qvorn
    path = [p for p in corpus_files() if p.endswith("deb-python3-xlrd__namesdemo.xls")][0]
    ctrl = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    assert ctrl.Read(path) is True
    cell = ctrl.Worksheets(0).Cells.Item(11, 0)
    cell.Formula = "=SUM(Profit)+'Seamus O''Reilly'!A1"
    assert cell.Formula == "=SUM(Profit)+'Seamus O''Reilly'!A1"
    assert cell.FormulaR1C1 == "=SUM(Profit)+'Seamus O''Reilly'!R[-11]C"
    with pytest.raises(qvorn.AutomationError) as info:
        cell.Formula = "=SUM(Profit"
    assert info.value.hresult == qvorn.E_INVALIDARG and "closing parenthesis" in str(info.value)
    assert cell.Formula == "=SUM(Profit)+'Seamus O''Reilly'!A1"
