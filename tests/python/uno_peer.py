"""LibreOffice through its UNO bridge (Debian's python3-uno): opens workbooks with a
password and saves them as plain BIFF8, for the tests of what no other peer decrypts, or
recalculates them and answers the formula cells' values. One office process serves a
whole list of files."""

import contextlib
import os
import subprocess
import tempfile
import time

import pytest


FORMULA_CELLS = 16  # com.sun.star.sheet.CellFlags.FORMULA
VALUE_RESULT = 1  # com.sun.star.sheet.FormulaResult.VALUE


def formula_positions(document):
    """Sheet name -> the (row, col) of every formula cell: LibreOffice recalculates
    those, so their values may differ from the results the file holds."""
    positions = {}
    sheets = document.getSheets()
    for index in range(sheets.getCount()):
        sheet = sheets.getByIndex(index)
        cells = set()
        for area in sheet.queryContentCells(FORMULA_CELLS).getRangeAddresses():
            for row in range(area.StartRow, area.EndRow + 1):
                for col in range(area.StartColumn, area.EndColumn + 1):
                    cells.add((row, col))
        positions[sheet.getName()] = cells
    return positions


@contextlib.contextmanager
def office(timeout=180):
    """One LibreOffice process for the block: (desktop, prop), prop(name, value) making a
    PropertyValue."""
    try:
        import uno
        from com.sun.star.beans import PropertyValue
    except ImportError:
        pytest.fail("python3-uno is missing (scripts/install-deps.sh test)")

    def prop(name, value):
        p = PropertyValue()
        p.Name, p.Value = name, value
        return p

    profile = tempfile.mkdtemp(prefix="qvorn-uno-")
    pipe = "qvorn_uno_%d" % os.getpid()
    process = subprocess.Popen(["soffice", "--headless", "--invisible", "--nologo", "--norestore",
                                "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
                                "--accept=pipe,name=%s;urp;" % pipe],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + timeout
        while True:
            try:
                context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                if time.monotonic() > deadline or process.poll() is not None:
                    pytest.fail("LibreOffice did not start")
                time.sleep(0.3)
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        yield desktop, prop
        desktop.terminate()
    finally:
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()


def decrypt_all(jobs, timeout=180):
    """jobs: (source, password or None, target). Each target is written plain; answers
    target -> formula_positions of its document."""
    import uno
    with office(timeout) as (desktop, prop):
        formulas = {}
        for source, password, target in jobs:
            # Read-only, so no lock file is made beside the source (a corpus file).
            args = (prop("Hidden", True), prop("ReadOnly", True)) + ((prop("Password", password),) if password else ())
            document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, args)
            assert document is not None, source
            formulas[target] = formula_positions(document)
            document.storeToURL(uno.systemPathToFileUrl(target), (prop("FilterName", "MS Excel 97"),))
            document.close(True)
        return formulas


def recalculated(paths, timeout=180):
    """{path: {(sheet index, row, col): value}} of every formula cell once LibreOffice has
    recalculated the whole document (a hard recalculation): a number, a text, or
    ("error", the text it shows). Opened read-only, so no lock file is made beside them
    (never give a corpus file itself, though: copy it out first)."""
    import uno
    results = {}
    with office(timeout) as (desktop, prop):
        for path in paths:
            document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0,
                                                    (prop("Hidden", True), prop("ReadOnly", True)))
            assert document is not None, path
            document.calculateAll()
            values = {}
            sheets = document.getSheets()
            for index, cells in enumerate(formula_positions(document).values()):
                sheet = sheets.getByIndex(index)
                for row, col in cells:
                    cell = sheet.getCellByPosition(col, row)
                    if cell.getError():
                        values[(index, row, col)] = ("error", cell.getString())
                    elif cell.FormulaResultType2 == VALUE_RESULT:
                        values[(index, row, col)] = cell.getValue()
                    else:
                        values[(index, row, col)] = cell.getString()
            results[path] = values
            document.close(True)
    return results
