#!/usr/bin/python3
"""The formula workbooks of bench/formula_bench.cpp, made by LibreOffice from generated
flat OpenDocument sheets: formulas.xls (4 sheets of 62,500 rows: a number, a formula
every row shares (=An*2, which LibreOffice writes as a shared formula) and a formula of
its own per row (=An+n): 500,000 formula cells) and constants.xls (the same sheets with
the formulas' values as numbers). Prints how long LibreOffice took to convert each.

    bench/tools/make_formula_workbooks.py OUT_DIR"""

import os
import subprocess
import sys
import tempfile
import time

SHEETS = 4
ROWS = 62500

# The start of a flat OpenDocument spreadsheet, up to its first table.
FODS_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
             '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
             'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
             'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
             'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" '
             'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
             '<office:body><office:spreadsheet>\n')


def fods(path, formulas):
    with open(path, "w", encoding="utf-8") as out:
        out.write(FODS_HEAD)
        for s in range(SHEETS):
            out.write('<table:table table:name="Sheet%d">' % (s + 1))
            for r in range(1, ROWS + 1):
                a = s * ROWS + r
                if formulas:
                    out.write('<table:table-row><table:table-cell office:value-type="float" office:value="%d"/>'
                              '<table:table-cell table:formula="of:=[.A%d]*2" office:value-type="float" office:value="%d"/>'
                              '<table:table-cell table:formula="of:=[.A%d]+%d" office:value-type="float" office:value="%d"/>'
                              '</table:table-row>\n' % (a, r, a * 2, r, r, a + r))
                else:
                    out.write('<table:table-row><table:table-cell office:value-type="float" office:value="%d"/>'
                              '<table:table-cell office:value-type="float" office:value="%d"/>'
                              '<table:table-cell office:value-type="float" office:value="%d"/>'
                              '</table:table-row>\n' % (a, a * 2, a + r))
            out.write('</table:table>\n')
        out.write('</office:spreadsheet></office:body></office:document>\n')


def convert(source, target_format, out_dir, profile):
    start = time.monotonic()
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to",
                    target_format, "--outdir", out_dir, source], check=True, capture_output=True, timeout=1800)
    return time.monotonic() - start


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        profile = os.path.join(work, "profile")
        for name, formulas in (("formulas", True), ("constants", False)):
            source = os.path.join(work, name + ".fods")
            fods(source, formulas)
            seconds = convert(source, "xls", out_dir, profile)
            print("%s.xls: LibreOffice made it in %.1f s" % (name, seconds))
        copy = os.path.join(work, "formulas-copy")
        os.makedirs(copy)
        seconds = convert(os.path.join(out_dir, "formulas.xls"), "xlsx", copy, profile)
        print("formulas.xls to .xlsx: LibreOffice took %.1f s" % seconds)


if __name__ == "__main__":
    main(sys.argv[1])
