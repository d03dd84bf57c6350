"""AutoFilters of the corpus files, found by a record scan (AUTOFILTERINFO): our .xlsx
copy read by openpyxl has the filter's range (the sheet's _FilterDatabase name) and its
filtered columns; our BIFF8 copy keeps them, and LibreOffice reads the range from it;
Gnumeric reads the range from our SpreadsheetML."""

import os
import struct
import subprocess

import olefile
import openpyxl
import pytest

from corpus import corpus_files, dump, peer_environment

AUTOFILTERINFO, AUTOFILTER, BOF, EOF = 0x009D, 0x009E, 0x0809, 0x000A


def filtered_sheets(path):
    """{sheet position: AUTOFILTER records} of the sheets with an AUTOFILTERINFO."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
        return {}
    try:
        with olefile.OleFileIO(data) as ole:
            if not ole.exists("Workbook"):
                return {}
            stream = ole.openstream("Workbook").read()
    except Exception:
        return {}
    # Sheets are the substreams after the globals; an embedded chart's nests in its sheet's.
    sheets, substream, depth, at = {}, -1, 0, 0
    while at + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, at)
        if rid == BOF:
            substream += depth == 0
            depth += 1
        elif rid == EOF:
            depth = max(depth - 1, 0)
        elif rid == AUTOFILTERINFO and depth == 1:
            sheets.setdefault(substream - 1, 0)
        elif rid == AUTOFILTER and depth == 1 and substream - 1 in sheets:
            sheets[substream - 1] += 1
        at += 4 + length
    return sheets


def filter_range(document, position):
    """The range of the sheet's _FilterDatabase name in our dump, without sheet and $."""
    for name in document["defined_names"]:
        if name["name"] == "_FilterDatabase" and name["sheet"] == position + 1:
            text = name["formula"].lstrip("=").split("!")[-1].replace("$", "")
            return text if text[:1].isalpha() and "#" not in text else None
    return None


@pytest.fixture(scope="module")
def filtered(tmp_path_factory, peer_checks):
    folder = tmp_path_factory.mktemp("auto_filter")
    found = {}
    for path in corpus_files():
        sheets = filtered_sheets(path)
        if not sheets:
            continue
        stem = "copy_%d" % len(found)
        copies = {"xlsx": str(folder / (stem + ".xlsx")), "xls": str(folder / (stem + ".xls"))}
        for target in copies.values():
            result = subprocess.run([os.environ["QVORN_CLI"], "convert", path, target], capture_output=True)
            assert result.returncode == 0, result.stderr
        found[path] = (sheets, copies)
    if peer_checks:
        profile = "file://" + str(tmp_path_factory.mktemp("profile"))
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx",
                        "--outdir", str(folder / "libreoffice")] + [c["xls"] for _, c in found.values()],
                       capture_output=True, timeout=600, check=True, env=peer_environment())
    return found, folder


def test_corpus_filters_through_xlsx(filtered):
    found, _ = filtered
    assert len(found) >= 5
    checked = 0
    for path, (sheets, copies) in found.items():
        _, document, _ = dump(path, 65001, all_objects=True)
        book = openpyxl.load_workbook(copies["xlsx"])
        for position, columns in sheets.items():
            ours = document["sheets"][position]["auto_filter"]
            assert ours["present"] and len(ours["columns"]) == columns, (path, position)
            expected = filter_range(document, position)
            sheet = book.worksheets[position]
            assert sheet.auto_filter.ref == expected, (path, position)
            if expected:
                filtering = [c for c in ours["columns"] if c["first"]["kind"] != "none" or c["top_n"]]
                assert [c.colId for c in sheet.auto_filter.filterColumn] == [c["column"] for c in filtering]
                checked += 1
    assert checked >= 4


def test_corpus_filters_through_biff8(filtered):
    found, _ = filtered
    for path, (sheets, copies) in found.items():
        _, original, _ = dump(path, 65001, all_objects=True)
        _, copy, _ = dump(copies["xls"], 65001, all_objects=True)
        for position in sheets:
            assert copy["sheets"][position]["auto_filter"] == original["sheets"][position]["auto_filter"], path


@pytest.mark.peer_check
def test_libreoffice_reads_the_filter_of_our_biff8(filtered):
    found, folder = filtered
    for path, (sheets, copies) in found.items():
        _, document, _ = dump(path, 65001, all_objects=True)
        converted = folder / "libreoffice" / os.path.basename(copies["xls"]).replace(".xls", ".xlsx")
        book = openpyxl.load_workbook(str(converted))
        for position in sheets:
            expected = filter_range(document, position)
            if expected:
                assert book.worksheets[position].auto_filter.ref == expected, (path, position)


@pytest.mark.peer_check
def test_gnumeric_reads_the_filter_of_our_spreadsheetml(filtered, tmp_path):
    """Our SpreadsheetML's x:AutoFilter: Gnumeric reads from it the range of each filter
    (LibreOffice's SpreadsheetML import reads no AutoFilter, nor Gnumeric the columns')."""
    found, _ = filtered
    checked = 0
    for k, (path, (sheets, _)) in enumerate(found.items()):
        xml, back = str(tmp_path / ("f%d.xml" % k)), str(tmp_path / ("f%d.xlsx" % k))
        result = subprocess.run([os.environ["QVORN_CLI"], "xml", path, "-o", xml], capture_output=True)
        assert result.returncode == 0, result.stderr
        subprocess.run(["ssconvert", xml, back], capture_output=True, timeout=120, check=True)
        _, document, _ = dump(path, 65001, all_objects=True)
        book = openpyxl.load_workbook(back)
        for position in sheets:
            expected = filter_range(document, position)
            assert book.worksheets[position].auto_filter.ref == expected, (path, position)
            checked += expected is not None
    assert checked >= 4
