#!/usr/bin/python3
"""What decoding formulas costs `qvorn dump`, beside LibreOffice converting the same file.

A generated sheet of 62,500 rows: a number in column A, four formulas every row shares
(=An*2 ... =An*5, which LibreOffice writes as shared formulas) and four of each row's own
(=An+n ... : 500,000 formula cells in all) is saved as .xls by LibreOffice from flat
OpenDocument (and, with --gnumeric, by Gnumeric from SpreadsheetML). Then, best of --runs, side by side:

- `qvorn dump --csv FILE`: the workbook read, the cached values written (no formula text);
- `qvorn dump --csv --formulas FILE`: the same with every formula decoded to its text;
- `qvorn dump FILE`: the JSON dump, values and formula texts;
- `soffice --convert-to xlsx FILE`: LibreOffice reading it and writing .xlsx.

The promise checked: decoding costs at most twice the read without it (run after run, and
each run right after a process that touched and freed 1 GB), and the decoded dump stays
at least 10 times faster than LibreOffice's conversion.

    bench/formula_dump_compare.py [--qvorn build/cli/qvorn] [--runs 3] [--gnumeric] [--keep DIR]"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from memory_pressure import touch_and_free
from tools.make_formula_workbooks import FODS_HEAD

ROWS = 62500
SHARED = 4
OWN = 4


def fods(path):
    with open(path, "w", encoding="utf-8") as out:
        out.write(FODS_HEAD + '<table:table table:name="Formulas">')
        for r in range(1, ROWS + 1):
            cells = ['<table:table-cell office:value-type="float" office:value="%d"/>' % r]
            for k in range(2, 2 + SHARED):
                cells.append('<table:table-cell table:formula="of:=[.A%d]*%d" office:value-type="float" '
                             'office:value="%d"/>' % (r, k, r * k))
            for k in range(OWN):
                n = r * OWN + k
                cells.append('<table:table-cell table:formula="of:=[.A%d]+%d" office:value-type="float" '
                             'office:value="%d"/>' % (r, n, r + n))
            out.write("<table:table-row>%s</table:table-row>\n" % "".join(cells))
        out.write('</table:table>\n</office:spreadsheet></office:body></office:document>\n')


def spreadsheetml(path):
    """The same sheet as SpreadsheetML 2003 (R1C1 formulas), for Gnumeric, which reads no
    flat OpenDocument."""
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0"?>\n<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" '
                  'xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">\n'
                  '<Worksheet ss:Name="Formulas"><Table>\n')
        for r in range(1, ROWS + 1):
            cells = ['<Cell><Data ss:Type="Number">%d</Data></Cell>' % r]
            for k in range(2, 2 + SHARED):
                cells.append('<Cell ss:Formula="=RC1*%d"><Data ss:Type="Number">%d</Data></Cell>' % (k, r * k))
            for k in range(OWN):
                n = r * OWN + k
                cells.append('<Cell ss:Formula="=RC1+%d"><Data ss:Type="Number">%d</Data></Cell>' % (n, r + n))
            out.write("<Row>%s</Row>\n" % "".join(cells))
        out.write("</Table></Worksheet>\n</Workbook>\n")


def timed(command, env=None):
    start = time.monotonic()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, timeout=3600)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), result.stderr.decode(errors="replace")))
    return time.monotonic() - start


def best(command, runs, env=None):
    return min(timed(command, env) for _ in range(runs))


def best_after_pressure(command, runs, env=None):
    """The best of runs each right after a process that touched and freed 1 GB."""
    times = []
    for _ in range(runs):
        touch_and_free()
        times.append(timed(command, env))
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--qvorn", default=os.path.join(os.path.dirname(__file__), "..", "build", "cli", "qvorn"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--gnumeric", action="store_true", help="also time the file Gnumeric makes")
    parser.add_argument("--keep", help="keep the generated files in this folder")
    args = parser.parse_args()
    env = dict(os.environ, QVORN_ACP="65001")
    work = tempfile.mkdtemp(prefix="qvorn-formula-bench-")
    try:
        profile = "-env:UserInstallation=file://" + os.path.join(work, "profile")
        source = os.path.join(work, "formulas.fods")
        fods(source)
        books = {}
        made = os.path.join(work, "libreoffice")
        seconds = timed(["soffice", profile, "--headless", "--convert-to", "xls", "--outdir", made, source])
        books["LibreOffice"] = os.path.join(made, "formulas.xls")
        print("generated %d formula cells; LibreOffice saved them as .xls in %.1f s" % (ROWS * (SHARED + OWN), seconds))
        if args.gnumeric:
            books["Gnumeric"] = os.path.join(work, "gnumeric.xls")
            xml = os.path.join(work, "formulas.xml")
            spreadsheetml(xml)
            seconds = timed(["ssconvert", "-I", "Gnumeric_Excel:excel_xml", "-T", "Gnumeric_Excel:excel_biff8", xml,
                             books["Gnumeric"]])
            print("Gnumeric saved them as .xls in %.1f s" % seconds)
        failed = False
        for maker, book in books.items():
            plain = best([args.qvorn, "dump", "--csv", book], args.runs, env)
            decoded = best([args.qvorn, "dump", "--csv", "--formulas", book], args.runs, env)
            plain_pressed = best_after_pressure([args.qvorn, "dump", "--csv", book], args.runs, env)
            decoded_pressed = best_after_pressure([args.qvorn, "dump", "--csv", "--formulas", book], args.runs, env)
            json_dump = best([args.qvorn, "dump", book], args.runs, env)
            out = os.path.join(work, "xlsx-" + maker)
            soffice = timed(["soffice", profile, "--headless", "--convert-to", "xlsx", "--outdir", out, book])
            print("\n%s's .xls (%.1f MB):" % (maker, os.path.getsize(book) / 1e6))
            print("  %-44s %8.3f s" % ("qvorn dump --csv (values)", plain))
            print("  %-44s %8.3f s   %.2fx the values" % ("qvorn dump --csv --formulas (texts)", decoded, decoded / plain))
            print("  %-44s %8.3f s" % ("the values, after 1 GB touched and freed", plain_pressed))
            print("  %-44s %8.3f s   %.2fx the values" % ("the texts, after 1 GB touched and freed", decoded_pressed,
                                                         decoded_pressed / plain_pressed))
            print("  %-44s %8.3f s" % ("qvorn dump (JSON, values and texts)", json_dump))
            print("  %-44s %8.3f s   %.1fx the decoded dump" % ("soffice --convert-to xlsx", soffice, soffice / decoded))
            within = decoded <= 2 * plain and decoded_pressed <= 2 * plain_pressed and soffice >= 10 * decoded
            failed |= not within
            print("  promise (texts <= 2x values, soffice >= 10x texts): %s" % ("kept" if within else "BROKEN"))
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            for maker, book in books.items():
                shutil.copyfile(book, os.path.join(args.keep, maker.lower() + ".xls"))
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
