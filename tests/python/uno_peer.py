"""LibreOffice through its UNO bridge (Debian's python3-uno): opens workbooks with a
password and saves them as plain BIFF8, for the tests of what no other peer decrypts.
One office process serves a whole list of files."""

import os
import subprocess
import tempfile
import time

import pytest


FORMULA_CELLS = 16  # com.sun.star.sheet.CellFlags.FORMULA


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


def decrypt_all(jobs, timeout=180):
    """jobs: (source, password or None, target). Each target is written plain; answers
    target -> formula_positions of its document."""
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
    office = subprocess.Popen(["soffice", "--headless", "--invisible", "--nologo", "--norestore",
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
                if time.monotonic() > deadline or office.poll() is not None:
                    pytest.fail("LibreOffice did not start")
                time.sleep(0.3)
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        formulas = {}
        for source, password, target in jobs:
            args = (prop("Hidden", True),) + ((prop("Password", password),) if password else ())
            document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, args)
            assert document is not None, source
            formulas[target] = formula_positions(document)
            document.storeToURL(uno.systemPathToFileUrl(target), (prop("FilterName", "MS Excel 97"),))
            document.close(True)
        desktop.terminate()
        return formulas
    finally:
        try:
            office.wait(timeout=30)
        except subprocess.TimeoutExpired:
            office.kill()
