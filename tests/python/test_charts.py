"""Charts of the corpus files: as we read them against LibreOffice's reading of the
originals (openpyxl reads LibreOffice's .xlsx of each), and chart sheets through our .xlsx
and BIFF8 copies, read by openpyxl and by LibreOffice; Python's Sheet.charts."""

import collections
import os
import subprocess
import warnings
import zipfile
import xml.etree.ElementTree as ET

import pytest

import qvorn
from corpus import corpus_file, corpus_files, dump, libreoffice_xlsx_of, qvorn_command, workbook_stream_record_count

CHART_RECORD = 0x1002
CHART = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"

# openpyxl's chart classes and the types of our dump they stand for.
KINDS = {
    "BarChart": {"column", "bar"}, "BarChart3D": {"column", "bar"}, "LineChart": {"line"}, "LineChart3D": {"line"},
    "AreaChart": {"area"}, "AreaChart3D": {"area"}, "PieChart": {"pie"}, "PieChart3D": {"pie"},
    "DoughnutChart": {"doughnut"}, "ScatterChart": {"scatter"}, "BubbleChart": {"bubble"},
    "RadarChart": {"radar", "filledRadar"},
}

# What LibreOffice reads otherwise from the original, by file.
KNOWN_DIFFERENCES = {
    # LibreOffice shows no chart for the file's one chart (a chart of an OLE-embedded object).
    "poi__52527.xls": "LibreOffice reads no chart",
    # LibreOffice keeps no categories where they are a range of empty cells.
    "poi__50939.xls": "categories",
    # A title the program makes from the one series' name, which LibreOffice fills from the
    # cell; ours links it to the cell, with no text of its own.
    "poi__44010-TwoCharts.xls": "title",
}


@pytest.fixture(scope="module")
def charted(tmp_path_factory, peer_checks):
    """{path: {"xls", "xlsx", "lo", "lo_xls", "lo_xlsx"}} for each corpus file with a chart: our
    copies, and (peer checks) LibreOffice's .xlsx of the original and of both copies (one run)."""
    folder = tmp_path_factory.mktemp("charts")
    made = {}
    for path in corpus_files():
        if not workbook_stream_record_count(path, CHART_RECORD):
            continue
        stem = "copy_%d" % len(made)
        files = {"xls": str(folder / (stem + ".xls")), "xlsx": str(folder / (stem + "_ours.xlsx"))}
        for target in (files["xls"], files["xlsx"]):
            result = subprocess.run([qvorn_command(), "convert", path, target], capture_output=True)
            assert result.returncode == 0, result.stderr
        lo = folder / "libreoffice"
        files.update(lo=str(lo / (os.path.basename(path).rsplit(".", 1)[0] + ".xlsx")),
                     lo_xls=str(lo / (stem + ".xlsx")), lo_xlsx=str(lo / (stem + "_ours.xlsx")))
        made[path] = files
    assert len(made) >= 15
    if peer_checks:
        # LibreOffice writes an .xlsx of ours_N.xlsx under the same name: a folder of its own.
        libreoffice_xlsx_of(list(made), [m["xls"] for m in made.values()], folder / "libreoffice", tmp_path_factory)
        again = folder / "libreoffice-of-ours"
        libreoffice_xlsx_of([], [m["xlsx"] for m in made.values()], again, tmp_path_factory)
        for m in made.values():
            m["lo_xlsx"] = str(again / os.path.basename(m["xlsx"]))
    return made


def reference(data):
    if data is None:
        return None
    for kind in ("numRef", "strRef"):
        ref = getattr(data, kind, None)
        if ref is not None:
            return ref.f
    return None


def title_text(title):
    if title is None:
        return None
    if title.tx is not None and title.tx.rich is not None:
        return "".join(run.t for p in title.tx.rich.p for run in (p.r or []))
    return ""


def openpyxl_charts(path, sheets=None):
    """{sheet: sorted [(class, series count, sorted [(values, categories, name ref)], title)]}
    of every chart openpyxl reads, all its plots' series together."""
    import openpyxl
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        book = openpyxl.load_workbook(path)
    found = {}
    for sheet in list(book.worksheets) + list(book.chartsheets):
        if sheets is not None and sheet.title not in sheets:
            continue
        charts = []
        for chart in sheet._charts:
            plots = getattr(chart, "_charts", None) or [chart]
            series = [s for plot in plots for s in plot.series]
            refs = sorted((reference(getattr(s, "val", None) or getattr(s, "yVal", None)),
                           reference(getattr(s, "cat", None) or getattr(s, "xVal", None)),
                           s.tx.strRef.f if s.tx is not None and s.tx.strRef is not None else None) for s in series)
            charts.append((type(chart).__name__, len(series), refs, title_text(chart.title)))
        if charts:
            found[sheet.title] = sorted(charts, key=repr)
    return found


def our_charts(path):
    """{sheet: [(types, series count, sorted [(values, categories)])]} as our dump reads them,
    and the names of the chart sheets."""
    status, document, _ = dump(path, 65001, all_objects=True)
    assert status == 0, path
    found, chart_sheets = {}, set()
    for sheet in document["sheets"]:
        if sheet.get("sheet_type") == 2 and sheet["charts"]:
            chart_sheets.add(sheet["name"])
        charts = []
        for chart in sheet["charts"]:
            series = [s for s in chart["series"] if not s["auxiliary"]]
            refs = sorted((s["values"].lstrip("=") or None, s["categories"].lstrip("=") or None) for s in series)
            charts.append(({g["type"] for g in chart["groups"]}, len(series), refs))
        if charts:
            found[sheet["name"]] = charts
    return found, chart_sheets


@pytest.mark.peer_check
def test_our_reading_of_every_chart_is_libreoffices(charted):
    """Every chart of the corpus, embedded or a chart sheet's: per sheet, the same charts
    (type, series count, series value and category references) as LibreOffice reads."""
    problems, totals = [], collections.Counter()
    for path, files in charted.items():
        name = os.path.basename(path)
        ours, _ = our_charts(path)
        theirs = openpyxl_charts(files["lo"])
        totals["ours"] += sum(len(c) for c in ours.values())
        totals["theirs"] += sum(len(c) for c in theirs.values())
        totals["series"] += sum(n for c in ours.values() for _, n, _ in c)
        for sheet in sorted(set(ours) | set(theirs)):
            mine = sorted((sorted(types), n, refs) for types, n, refs in ours.get(sheet, []))
            peer = [(kind, n, [r[:2] for r in refs]) for kind, n, refs, _ in theirs.get(sheet, [])]
            unmatched = list(peer)
            for types, n, refs in mine:
                match = next((p for p in unmatched if set(types) & KINDS.get(p[0], set()) and p[1] == n and p[2] == refs),
                             None)
                if match is None:
                    problems.append("%s %s: %s %d series %s, LibreOffice %s" % (name, sheet, types, n, refs[:2], unmatched[:1]))
                else:
                    unmatched.remove(match)
    listed = [p for p in problems if not any(p.startswith(name) for name in KNOWN_DIFFERENCES)]
    assert listed == [], "\n".join(listed[:20])
    assert totals["ours"] >= 80 and totals["series"] >= 300, totals
    assert totals["theirs"] >= totals["ours"] - 2


def chart_sheet_summary(path, sheets):
    return {sheet: [(kind, n, refs, title) for kind, n, refs, title in charts]
            for sheet, charts in openpyxl_charts(path, sheets).items()}


@pytest.mark.peer_check
def test_chart_sheets_of_our_xlsx_and_of_libreoffices_reading_of_our_copies_are_the_originals(charted):
    """A chart sheet's chart, as openpyxl reads our .xlsx and LibreOffice's .xlsx of our
    BIFF8 copy and of our .xlsx: LibreOffice's reading of the original (type, series with
    their references and names, title)."""
    problems, compared = [], 0
    for path, files in charted.items():
        name = os.path.basename(path)
        _, chart_sheets = our_charts(path)
        if not chart_sheets:
            continue
        want = chart_sheet_summary(files["lo"], chart_sheets)
        for what in ("xlsx", "lo_xls", "lo_xlsx"):
            got = chart_sheet_summary(files[what], chart_sheets)
            compared += sum(len(c) for c in got.values())
            for sheet in sorted(chart_sheets):
                if got.get(sheet) != want.get(sheet):
                    problems.append("%s %s (%s): %s, LibreOffice %s" % (name, sheet, what, got.get(sheet), want.get(sheet)))
    listed = [p for p in problems if not any(p.startswith(name) for name in KNOWN_DIFFERENCES)]
    assert listed == [], "\n".join(listed[:10])
    assert compared >= 60


def test_our_xlsx_holds_a_chartsheet_part_for_each_chart_sheet(charted):
    """Our package of each file: one chartsheet part per chart sheet, each with its drawing
    and chart part, named in the content types and the workbook's relationships."""
    sheets = 0
    for path, files in charted.items():
        _, chart_sheets = our_charts(path)
        with zipfile.ZipFile(files["xlsx"]) as package:
            names = package.namelist()
            parts = [n for n in names if n.startswith("xl/chartsheets/sheet") and n.endswith(".xml")]
            assert len(parts) == len(chart_sheets), path
            types = package.read("[Content_Types].xml").decode()
            relations = package.read("xl/_rels/workbook.xml.rels").decode()
            for part in parts:
                number = part[len("xl/chartsheets/sheet"):-len(".xml")]
                for needed in ("xl/drawings/chartsheet%s.xml" % number, "xl/charts/chartsheet%s.xml" % number):
                    assert needed in names and "/" + needed in types, (path, needed)
                assert "chartsheets/sheet%s.xml" % number in relations
                chart = ET.fromstring(package.read("xl/charts/chartsheet%s.xml" % number))
                plot = chart.find(CHART + "chart/" + CHART + "plotArea")
                assert plot is not None and any(e.tag.endswith("Chart") for e in plot), (path, part)
            sheets += len(parts)
    assert sheets >= 20


def test_python_sheet_charts_give_type_series_and_title():
    cases = [
        ("biff8/poi__44010-TwoCharts.xls", "Graph2", "line", 2, "=auto_1!$C$2:$C$10", "TEST"),
        ("biff8/poi__44010-TwoCharts.xls", "Graph1", "scatter", 1, "=auto_1!$D$2:$D$10", ""),
        ("biff8/calamine__any_sheets.xls", "Chart", "column", 2, "=Visible!$A$1:$A$3", ""),
        ("biff8/deb-libspreadsheet-writeexcel-perl__Chart1.xls", "Chart1", "scatter", 1, "=Sheet1!$B$1:$B$100", None),
    ]
    for name, sheet_name, kind, count, values, title in cases:
        book = qvorn.read(corpus_file(name))
        sheet = book[sheet_name]
        assert len(sheet.charts) == 1, name
        chart = sheet.charts[0]
        assert chart["chart_sheet"] and chart["type"] == kind, (name, chart["type"])
        assert len(chart["series"]) == count, name
        assert chart["series"][0]["values"] == values, name
        assert chart["title"] == title, (name, chart["title"])
    # The cached values come with their points' positions.
    first = qvorn.read(corpus_file("biff8/deb-libspreadsheet-writeexcel-perl__Chart1.xls"))["Chart1"].charts[0]
    assert first["series"][0]["value_cache"][:3] == [(0, 1.0), (1, 2.0), (2, 3.0)]
    # An embedded chart is the sheet's too, after its cells.
    embedded = [c for sheet in qvorn.read(corpus_file("biff8/xlrd__Formate.xls")) for c in sheet.charts]
    assert len(embedded) == 1 and embedded[0]["type"] == "line" and not embedded[0]["chart_sheet"]
