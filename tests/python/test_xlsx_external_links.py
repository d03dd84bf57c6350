"""References into other files in the .xlsx packages qvorn writes, on the two corpus files
that hold them: a template whose cells read another workbook's sheets, and a document
whose cells call an add-in's function. Each is converted once; then

- openpyxl reads every such formula with the file named by its link number ("[1]...")
  and the link part names the file (its relationship target), its sheets and names;
- openpyxl reads the cached result of each such cell as the dump shows it;
- LibreOffice (one run for both packages) shows those cached results in its CSV of the
  template; of the add-in's function it shows #NAME?, as it shows Err:511 for the
  original: it cannot call the function, and recalculates such cells on loading.
"""

import json
import os
import posixpath
import re
import subprocess
import urllib.parse

import pytest
from openpyxl import load_workbook

from corpus import convert_to_xlsx, corpus_files, peer_environment, run_qvorn
from test_write_corpus import csv_cells

# The file each workbook links to, as its formulas spell it, with sheets and names the
# link part must list.
LINKS = {
    "deb-python3-drslib__CMIP5_archive_size_template.xls": {
        "path": "CMIP5_archive_size_Sep172010.xls",
        "target": "CMIP5_archive_size_Sep172010.xls",
        "sheets": ["groups", "archive_size", "requested", "MIROC4(M)"],
        "names": [],
        "formulas": 10748,
    },
    "deb-python3-pyspectral__MSG_SEVIRI_Spectral_Response_Characterisation.XLS": {
        "path": "\\Program Files\\Microsoft Office\\Office12\\xlstart\\EUM_DMExcel07.xlam",
        "target": "/Program Files/Microsoft Office/Office12/xlstart/EUM_DMExcel07.xlam",
        "sheets": [],
        "names": ["PCDOCSProfileInfo"],
        "formulas": 4,
    },
}
ERRORS = {0: "#NULL!", 7: "#DIV/0!", 15: "#VALUE!", 23: "#REF!", 29: "#NAME?", 36: "#NUM!", 42: "#N/A"}
QUOTED = re.compile(r"'((?:[^']|'')*)'!")
BRACKETED = re.compile(r"\[([^\]]*)\]")
STRING = re.compile(r'("(?:[^"]|"")*")')


def linked_text(text, path):
    """The dump's formula as the package spells it when `path` is link 1, or None when
    the formula does not refer into that file."""
    directory, _, file = path.rpartition("\\")
    book = ((directory + "\\" if directory else "") + "[" + file + "]").lower()
    found = False

    def quoted(match):
        nonlocal found
        inner = match.group(1).replace("''", "'")
        if inner.lower() == path.lower():  # a name of the file
            found = True
            return "[1]!"
        if not inner.lower().startswith(book):
            return match.group(0)
        found = True
        return "'[1]" + inner[len(book):].replace("'", "''") + "'!"

    def bracketed(match):
        nonlocal found
        if directory or match.group(0).lower() != book:
            return match.group(0)
        found = True
        return "[1]"

    # String constants (the odd pieces) stay as they are.
    pieces = STRING.split(text)
    for i in range(0, len(pieces), 2):
        pieces[i] = BRACKETED.sub(bracketed, QUOTED.sub(quoted, pieces[i]))
    return "".join(pieces)[1:] if found else None


def cached(kind, value):
    if kind.startswith("error"):
        return ERRORS[value]
    if kind.startswith("bool"):
        return bool(value)
    return value


@pytest.fixture(scope="module")
def converted(tmp_path_factory):
    """{name: (package, dump document)} of the two files."""
    paths = [p for p in corpus_files() if os.path.basename(p) in LINKS]
    assert len(paths) == len(LINKS)
    packages = convert_to_xlsx(paths, tmp_path_factory.mktemp("xlsx"))
    result = {}
    for path in paths:
        dump = run_qvorn(["dump", "--all", path], 65001)
        assert dump.returncode == 0, dump.stderr
        result[os.path.basename(path)] = (packages[path][0], json.loads(dump.stdout.decode("utf-8")))
    return result


def external_cells(document, path):
    """[(sheet position, row, col, kind, value, package text)] of the cells that refer into `path`."""
    cells = []
    for index, sheet in enumerate(document["sheets"]):
        for row, col, kind, value, _, *formula in sheet["cells"]:
            if formula and linked_text(formula[0], path) is not None:
                cells.append((index, row, col, kind, value, linked_text(formula[0], path)))
    return cells


@pytest.mark.parametrize("name", sorted(LINKS))
def test_openpyxl_reads_the_formulas_with_the_link_number(name, converted):
    package, document = converted[name]
    link = LINKS[name]
    cells = external_cells(document, link["path"])
    assert len(cells) == link["formulas"]
    book = load_workbook(package)
    values = load_workbook(package, data_only=True)
    problems = []
    for index, row, col, kind, value, text in cells:
        got = book.worksheets[index].cell(row + 1, col + 1).value
        if got != "=" + text:
            problems.append("%d:%d,%d: openpyxl %r, want %r" % (index, row, col, got, "=" + text))
        result = values.worksheets[index].cell(row + 1, col + 1).value
        if result != cached(kind, value):
            problems.append("%d:%d,%d: cached %r, dump %r" % (index, row, col, result, value))
    assert not problems, "\n".join(problems[:20])
    assert len(book._external_links) == 1
    external = book._external_links[0]
    assert external.file_link.TargetMode == "External"
    assert urllib.parse.unquote(external.file_link.Target) == link["target"]
    assert posixpath.basename(urllib.parse.unquote(external.file_link.Target)) == link["path"].rpartition("\\")[2]
    listed = external.externalBook
    sheets = list(listed.sheetNames.sheetName) if listed.sheetNames is not None else []
    names = [n.name for n in listed.definedNames or []]
    assert set(link["sheets"]) <= set(sheets), sheets
    assert names == link["names"]


def test_libreoffice_shows_the_cached_results(converted, tmp_path_factory):
    out = tmp_path_factory.mktemp("csv")
    profile = tmp_path_factory.mktemp("profile")
    packages = {name: package for name, (package, _) in converted.items()}
    subprocess.run(["soffice", "-env:UserInstallation=file://" + str(profile), "--headless", "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", str(out)] + sorted(packages.values()),
                   capture_output=True, timeout=600, check=True, env=peer_environment())
    for name, package in packages.items():
        csv = out / (os.path.splitext(os.path.basename(package))[0] + ".csv")
        shown = csv_cells(csv.read_bytes())
        document = converted[name][1]
        problems = []
        for index, row, col, kind, value, _ in external_cells(document, LINKS[name]["path"]):
            if index != 0:
                continue  # the CSV holds the first sheet
            got = shown.get((row, col))
            if LINKS[name]["names"]:
                want = "#NAME?"  # a function of an add-in LibreOffice cannot call
            else:
                want = cached(kind, value)
            try:
                same = float(got) == float(want)
            except (TypeError, ValueError):
                same = got == str(want)
            if not same:
                problems.append("%d,%d: LibreOffice %r, cached %r" % (row, col, got, want))
        assert not problems, name + "\n" + "\n".join(problems[:20])
