"""Conversions that never refuse a readable file and never drop anything silently:
sheet names .xlsx cannot hold are renamed in the package, with the formulas, defined
names and hyperlinks that name them (read back by openpyxl, and by LibreOffice in ONE
soffice run); what a conversion does not carry is named per file, on stderr, in the
batch summary and through Python's warnings; an output that is the input is refused."""

import os
import re
import shutil
import subprocess
import warnings

import openpyxl
import pytest

import qvorn
from corpus import corpus_file, peer_environment, run_qvorn
from uno_peer import recalculated

# --- sheet names ---

FORMULAS = ["=Data!A1*2", "=SUM(Data:Notes!B2)", "=Notes!C3+Report!A9"]
# The model's names, and the names the package gives them.
RENAMES = {"Data": ("Da/ta?", "Da_ta_"), "Report": ("History", "History (2)"),
           "Notes": ("N" * 40, "N" * 31)}
# The texts the formulas read with, spelled as openpyxl gives them (no "="), and their values.
RENAMED_FORMULAS = ["Da_ta_!A1*2", "SUM(Da_ta_:%s!B2)" % ("N" * 31), "%s!C3+'History (2)'!A9" % ("N" * 31)]
RESULTS = [8, 21, 105]


def renamed_book():
    """A new book whose formulas name its sheets, the sheets then renamed to names .xlsx
    cannot hold."""
    book = qvorn.Book()
    data, report, notes = (book.add_sheet(name) for name in ("Data", "Report", "Notes"))
    data.write(0, 0, 4.0)
    data.write(1, 1, 1.0)
    report.write(8, 0, 100.0)
    notes.write(1, 1, 20.0)
    notes.write(2, 2, 5.0)
    ctrl = book.control
    for row, text in enumerate(FORMULAS):
        report.write(row, 3, 0.0)
        ctrl.Worksheets("Report").Cells.Item(row, 3).Formula = text
    for position, (new, _) in enumerate(RENAMES.values()):
        ctrl.Worksheets(position).Name = new
    return book


def saved_with_warnings(book, path):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        book.save(path)
    return [str(w.message) for w in caught if issubclass(w.category, qvorn.ConversionWarning)]


@pytest.fixture(scope="module")
def packages(tmp_path_factory, peer_checks):
    """Our packages with renamed sheets: a new book, two corpus files with sheets renamed
    (defined names of every scope; hyperlinks into another sheet), the BIFF7 file whose
    Japanese sheet name reads as ??? on a Western machine; and LibreOffice's .xlsx of each."""
    folder = tmp_path_factory.mktemp("renamed")
    made = {"new": str(folder / "new.xlsx")}
    assert len(saved_with_warnings(renamed_book(), made["new"])) == 3
    names = qvorn.read(corpus_file("biff8/deb-python3-xlrd__namesdemo.xls"))
    names.control.Worksheets(0).Name = "One:1"
    names.control.Worksheets(2).Name = "[Three]"
    made["names"] = str(folder / "names.xlsx")
    saved_with_warnings(names, made["names"])
    links = qvorn.read(corpus_file("biff8/edr__StringContinuationAfterCharacterData.xls"))
    sheets = links.control.Worksheets
    [otsu] = [i for i in range(sheets.Count) if sheets(i).Name == "otsu"]
    sheets(otsu).Name = "ot/su"
    sheets(1).Name = "Table1?"
    # A place is text, which a rename through the object model leaves as it was: the
    # links are pointed at the model's new names, as a file holding such names has them.
    index = sheets(0).Hyperlinks
    assert [index(k).SubAddress for k in (0, 1, 8)] == ["otsu!A1", "otsu!A1", "'Table1'!A1"]
    index(0).SubAddress = index(1).SubAddress = "'ot/su'!A1"
    index(8).SubAddress = "'Table1?'!A1"
    made["links"] = str(folder / "links.xlsx")
    saved_with_warnings(links, made["links"])
    made["biff7"] = str(folder / "biff7.xlsx")
    result = run_qvorn(["convert", corpus_file("biff5/deb-libspreadsheet-parseexcel-perl__Test95J.xls"), made["biff7"]],
                       1252)
    assert result.returncode == 0, result.stderr
    assert b'warning: sheet "???" is named "___"' in result.stderr
    out = folder / "libreoffice"
    if not peer_checks:
        return {name: (path, None) for name, path in made.items()}
    profile = "file://" + str(folder / "profile")
    originals = folder / "originals"
    originals.mkdir()
    copies = []
    for name, path in made.items():  # LibreOffice writes its .xlsx under the same names: other folder
        copies.append(str(originals / (name + ".xlsx")))
        shutil.copy(path, copies[-1])
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx",
                    "--outdir", str(out)] + copies, capture_output=True, timeout=600, check=True,
                   env=peer_environment())
    return {name: (path, str(out / (name + ".xlsx"))) for name, path in made.items()}


def test_names_equal_once_cut_are_numbered_in_xls_too(tmp_path):
    import xlrd
    book = qvorn.Book()
    for name in ("x" * 31 + "1", "x" * 31 + "2", "Same", "same", "a?b"):
        book.add_sheet(name).write(0, 0, 1.0)
    book[2].write(1, 0, 0.0)
    book.control.Worksheets(2).Cells.Item(1, 0).Formula = "=A1+'%s'!A1" % ("x" * 31 + "2")
    messages = saved_with_warnings(book, str(tmp_path / "cut.xls"))
    written = xlrd.open_workbook(str(tmp_path / "cut.xls"))
    assert written.sheet_names() == ["x" * 31, "x" * 27 + " (2)", "Same", "same (2)", "a?b"]  # .xls holds a?b
    assert len(messages) == 3 and all("(.xls cannot hold its name)" in m for m in messages), messages
    again = qvorn.read(str(tmp_path / "cut.xls"))  # references are by position: they follow
    assert again[2].formula(1, 0) == "=A1+'%s (2)'!A1" % ("x" * 27)


def test_renamed_sheets_keep_their_formulas_in_openpyxl(packages):
    ours = openpyxl.load_workbook(packages["new"][0])
    assert ours.sheetnames == [new for _, new in RENAMES.values()]
    report = ours["History (2)"]
    assert [report.cell(row + 1, 4).value for row in range(3)] == ["=" + f for f in RENAMED_FORMULAS]


def plain(text):
    """A formula with the quotes a plain sheet name does not need taken away (LibreOffice
    writes Da_ta_!A1 where we write 'Da_ta_'!A1)."""
    return re.sub(r"'([A-Za-z_][A-Za-z0-9_.]*)'([!:])", r"\1\2", text)


@pytest.mark.peer_check
def test_libreoffice_opens_the_renamed_sheets_and_calculates(packages):
    path = packages["new"][1]
    assert os.path.exists(path), "LibreOffice did not convert the package"
    theirs = openpyxl.load_workbook(path)
    assert theirs.sheetnames == [new for _, new in RENAMES.values()]
    formulas = [theirs["History (2)"].cell(row + 1, 4).value for row in range(3)]
    # LibreOffice spells a range of sheets with each named on its own and the cell as a range.
    assert [plain(f) for f in formulas] == [plain("=" + RENAMED_FORMULAS[0]), "=SUM(Da_ta_:%s!B2:B2)" % ("N" * 31),
                                            plain("=" + RENAMED_FORMULAS[2])]
    # Recalculated by LibreOffice from the renamed sheets' cells.
    values = recalculated([packages["new"][0]])[packages["new"][0]]
    assert [values[(1, row, 3)] for row in range(3)] == RESULTS


def defined_names(workbook):
    """(name, sheet position or None, text) of every defined name."""
    names = [(n.name, None, n.value) for n in workbook.defined_names.definedName] \
        if hasattr(workbook.defined_names, "definedName") else \
        [(n, None, d.value) for n, d in workbook.defined_names.items()]
    for position, sheet in enumerate(workbook.worksheets):
        names += [(n, position, d.value) for n, d in getattr(sheet, "defined_names", {}).items()]
    return sorted(names, key=lambda n: (n[0], n[1] is not None, n[1] or 0))


@pytest.mark.parametrize("reader", ["ours", pytest.param("libreoffice", marks=pytest.mark.peer_check)])
def test_defined_names_and_hyperlinks_name_the_renamed_sheets(packages, reader):
    index = 0 if reader == "ours" else 1
    names = openpyxl.load_workbook(packages["names"][index])
    assert names.sheetnames == ["One_1", "Sheet2", "_Three_", "Seamus O'Reilly"]
    texts = plain(" ".join(text for _, _, text in defined_names(names) if text))
    assert "One_1!$A$1" in texts and "One_1!A1:Z10" in texts, texts
    assert "Sheet1!" not in texts and "Sheet3!" not in texts
    links = openpyxl.load_workbook(packages["links"][index])
    assert "ot_su" in links.sheetnames and "Table1_" in links.sheetnames
    locations = {plain(c.hyperlink.location) for row in links["Index"].iter_rows() for c in row
                 if c.hyperlink is not None and c.hyperlink.location}
    assert {"ot_su!A1", "Table1_!A1", "hei!A1"} <= locations, locations
    assert not any(location.startswith(("otsu!", "Table1!")) for location in locations), locations


@pytest.mark.parametrize("reader", ["ours", pytest.param("libreoffice", marks=pytest.mark.peer_check)])
def test_the_biff7_sheet_named_question_marks_converts(packages, reader):
    book = openpyxl.load_workbook(packages["biff7"][0 if reader == "ours" else 1])
    assert book.sheetnames == ["Sheet1-ASC", "___"]
    assert book["___"]["B7"].value == "=B4+B6"


# --- what a conversion does not carry ---

# A corpus file for each kind left out, and what its warning says of it.
LEFT_OUT = {
    "biff8/sheetjs__BlankSheetTypes.xls": ['1 macro sheet (sheet "Macro1"', '1 dialog sheet (sheet "Dialog1"',
                                           '3 form controls (sheet "Dialog1")', "the Visual Basic project"],
    "biff8/gnumeric__objs.xls": ["14 form controls"],
    "biff8/gnumeric__dbfuns.xls": ['1 pivot table (sheet "Sheet1")'],
    "biff8/poi__29982.xls": ["1 custom view"],
    "biff5/poi__60284.xls": ['4 form controls (sheets "Pipad", "Tpad")'],
}

# What .xls and .xlsx carry and SpreadsheetML does not (protection: not its verifier).
XML_ONLY = {
    "biff8/xlrd__Formate.xls": ['1 chart (sheet "Blätt3")'],
    "biff8/poi__33082.xls": ['5 data validations (sheet "Sheet1")'],
    "biff8/poi__29982.xls": ['2 conditional formats (sheet "Plan1")'],
    "biff8/gnumeric__objs.xls": ["2 pictures or embedded objects", "2 text boxes", "8 drawn shapes"],
    "biff5/poi__60284.xls": ["workbook protection", "sheet protection"],
    "biff8/sheetjs__BlankSheetTypes.xls": ['sheet protection (sheet "Dialog1")',
                                           '1 chart sheet (sheet "Chart1", written as an empty worksheet)'],
}


def test_autofilters_are_carried_by_every_format(tmp_path):
    for suffix in (".xlsx", ".xls", ".xml"):
        result = run_qvorn(["convert", corpus_file("biff8/gnumeric__objs.xls"), str(tmp_path / ("out" + suffix))], 65001)
        assert result.returncode == 0, result.stderr
        assert "autofilter" not in result.stderr.decode("utf-8"), suffix


def test_kinds_only_spreadsheetml_leaves_out(tmp_path):
    for name, parts in XML_ONLY.items():
        for suffix in (".xlsx", ".xls", ".xml"):
            result = run_qvorn(["convert", corpus_file(name), str(tmp_path / ("out" + suffix))], 65001)
            assert result.returncode == 0, result.stderr
            message = result.stderr.decode("utf-8")
            for part in parts:
                assert (part in message) == (suffix == ".xml"), (name, suffix, message)


def test_one_file_names_what_it_leaves_out_on_stderr(tmp_path):
    for name, parts in LEFT_OUT.items():
        for suffix in (".xlsx", ".xls", ".xml"):
            result = run_qvorn(["convert", corpus_file(name), str(tmp_path / ("out" + suffix))], 65001)
            assert result.returncode == 0, result.stderr
            message = result.stderr.decode("utf-8")
            assert message.startswith("qvorn: %s: warning: not carried: " % corpus_file(name)), message
            for part in parts:
                assert part in message, (name, suffix, message)
    # The model keeps comments; .xlsx and .xls write them.
    comments = corpus_file("biff8/poi__SimpleWithComments.xls")
    assert run_qvorn(["convert", comments, str(tmp_path / "c.xlsx")], 65001).stderr == b""
    assert run_qvorn(["convert", comments, str(tmp_path / "c.xls")], 65001).stderr == b""
    assert b'3 comments (sheet "Sheet1")' in run_qvorn(["convert", comments, str(tmp_path / "c.xml")], 65001).stderr


def test_what_a_writer_cannot_write_is_named_too(tmp_path):
    cases = [("biff3/edr__Test_git_issue_466_biff3.xls", ".xls", "1 formula (written as its value)"),
             ("biff4/deb-astap__1476_areas.xls", ".xls", "3 defined names the file cannot hold"),
             ("biff4/deb-astap__1476_areas.xls", ".xlsx", "3 defined names the file cannot hold")]
    for name, suffix, part in cases:
        result = run_qvorn(["convert", corpus_file(name), str(tmp_path / ("out" + suffix))], 65001)
        assert result.returncode == 0 and part in result.stderr.decode("utf-8"), (name, suffix, result.stderr)
        messages = saved_with_warnings(qvorn.read(corpus_file(name)), str(tmp_path / ("py" + suffix)))
        assert any(part in m for m in messages), (name, suffix, messages)


def test_a_batch_lists_the_warnings_in_its_summary(tmp_path):
    inputs = [corpus_file(name) for name in LEFT_OUT] + [corpus_file("biff8/freexl__oocalc_simple97.xls")]
    for to in ("xlsx", "xls"):
        result = run_qvorn(["convert", "-j", "4", "--to", to, "--out", str(tmp_path / to)] + inputs, 65001)
        assert result.returncode == 0, result.stderr
        summary = result.stderr.decode("utf-8").splitlines()
        assert summary[0] == "converted %d, failed 0" % len(inputs)
        listed = {line.split(": warning: ")[0].strip(): line for line in summary[1:]}
        assert sorted(listed) == sorted(corpus_file(name) for name in LEFT_OUT), summary
        for name, parts in LEFT_OUT.items():
            for part in parts:
                assert part in listed[corpus_file(name)], (name, listed[corpus_file(name)])


def test_python_save_warns_of_what_it_leaves_out(tmp_path):
    for name, parts in LEFT_OUT.items():
        book = qvorn.read(corpus_file(name))
        for suffix in (".xlsx", ".xls", ".xml"):
            target = str(tmp_path / ("out" + suffix))
            messages = saved_with_warnings(book, target)
            assert len(messages) == 1 and messages[0].startswith(target + ": not carried: "), messages
            for part in parts:
                assert part in messages[0], (name, suffix, messages)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a book with nothing left out saves without a warning
        qvorn.read(corpus_file("biff8/freexl__oocalc_simple97.xls")).save(str(tmp_path / "plain.xlsx"))
    with warnings.catch_warnings():
        warnings.simplefilter("error", qvorn.ConversionWarning)
        with pytest.raises(qvorn.ConversionWarning):
            qvorn.read(corpus_file("biff8/xlrd__Formate.xls")).save(str(tmp_path / "strict.xml"))


# --- the input as output ---

def test_an_output_that_is_the_input_is_refused(tmp_path):
    source = tmp_path / "same.xls"
    shutil.copy(corpus_file("biff8/xlrd__Formate.xls"), source)
    before = source.read_bytes()
    os.link(source, tmp_path / "hard.xls")
    os.symlink(source, tmp_path / "soft.xls")
    (tmp_path / "sub").mkdir()
    for output in ("same.xls", "./same.xls", "sub/../same.xls", str(source), "hard.xls", "soft.xls"):
        for options in ([], ["--to", "xlsx"]):
            result = subprocess.run([os.environ["QVORN_CLI"], "convert"] + options + ["same.xls", output],
                                    cwd=tmp_path, capture_output=True)
            assert result.returncode == 1, (output, result.stderr)
            assert b"is the input file" in result.stderr, result.stderr
    result = subprocess.run([os.environ["QVORN_CLI"], "xml", "same.xls", "-o", "hard.xls"], cwd=tmp_path,
                            capture_output=True)
    assert result.returncode == 1 and b"is the input file" in result.stderr
    # A batch whose output folder is the input's folder: the file fails, the rest goes on.
    result = subprocess.run([os.environ["QVORN_CLI"], "convert", "--out", ".", "same.xls"], cwd=tmp_path,
                            capture_output=True)
    assert result.returncode == 1 and b"same.xls: is the input file" in result.stderr
    assert source.read_bytes() == before
    assert sorted(os.listdir(tmp_path)) == ["hard.xls", "same.xls", "soft.xls", "sub"]
    # Another file of the same content is no reason to refuse.
    shutil.copy(source, tmp_path / "copy.xls")
    assert subprocess.run([os.environ["QVORN_CLI"], "convert", "same.xls", "copy.xls"], cwd=tmp_path,
                          capture_output=True).returncode == 0


def test_dask_conversions_report_the_warnings_of_each_file(tmp_path):
    pytest.importorskip("dask")
    import qvorn.dask
    chart, plain = corpus_file("biff8/xlrd__Formate.xls"), corpus_file("biff8/freexl__oocalc_simple97.xls")
    report = qvorn.dask.convert([chart, plain], tmp_path / "out", to="xml")
    assert report.ok and sorted(report.converted) == sorted([chart, plain])
    target = str(tmp_path / "out" / "xlrd__Formate.xml")
    assert report.warnings == {chart: [target + ': not carried: 1 chart (sheet "Blätt3")']}
