"""The native Sheet's parts beside its cells: auto_filter, data_validations and rich_text, as
the model holds them (the dump) and as xlrd reads the rich text runs."""

import os

import pytest
import xlrd

import qvorn
from corpus import corpus_file, dump


@pytest.mark.parametrize("name", ["biff8/poi__StringContinueRecords.xls", "biff8/gnumeric__objs.xls",
                                  "biff8/poi__33082.xls", "biff8/poi__47847.xls"])
def test_filters_and_validations_as_the_model_holds_them(name):
    path = corpus_file(name)
    document = dump(path, 65001, all_objects=True)[1]
    book = qvorn.read(path)
    for sheet, held in zip(book.sheets, document["sheets"]):
        filter_ = sheet.auto_filter
        assert (filter_ is not None) == bool(held["auto_filter"]["present"])
        if filter_:
            assert filter_["buttons"] == held["auto_filter"]["buttons"]
            assert [c["column"] for c in filter_["columns"]] == [c["column"] for c in held["auto_filter"]["columns"]]
        rules = sheet.data_validations
        assert [(r["formula1"], r["formula2"]) for r in rules] == \
            [(r["formula1"], r["formula2"]) for r in held["data_validations"]["rules"]]
    assert any(s.auto_filter or s.data_validations for s in book.sheets)


def test_a_filter_reads_its_range_and_criteria():
    sheet = qvorn.read(corpus_file("biff8/poi__StringContinueRecords.xls"))[0]
    assert sheet.auto_filter["range"] == "A2:AI306"
    assert sheet.auto_filter["columns"] == [
        {"column": 9, "criteria": ({"kind": "text", "comparison": "=", "value": "Yes"}, None), "join": "and"}]


def test_rich_text_as_xlrd_reads_it():
    path = corpus_file("biff8/sheetjs__rich_text_stress.xls")
    theirs = xlrd.open_workbook(path, formatting_info=True).sheet_by_index(0).rich_text_runlist_map
    ours = qvorn.read(path)[0].rich_text
    assert {k: [tuple(r) for r in v] for k, v in ours.items()} == theirs and len(theirs) > 10


def test_conditional_formats_as_the_model_holds_them():
    path = corpus_file("biff8/poi__29982.xls")
    document = dump(path, 65001, all_objects=True)[1]
    book = qvorn.read(path)
    for sheet, held in zip(book.sheets, document["sheets"]):
        ours = sheet.conditional_formats
        assert [f["ranges"].replace(",", " ") for f in ours] == [f["ranges"] for f in held["conditional_formats"]]
        assert [[(r["formula1"], r["formula2"]) for r in f["rules"]] for f in ours] == \
            [[(r["formula1"], r["formula2"]) for r in f["rules"]] for f in held["conditional_formats"]]
    assert any(s.conditional_formats for s in book.sheets)


def test_scales_bars_and_icon_sets_in_python():
    """A real package's colour scales, data bars and icon sets as Python sees them: each
    rule's kind, thresholds and colours as openpyxl reads them."""
    import warnings
    import openpyxl
    path = os.path.join(os.environ["QVORN_CORPUS_XLSX"], "poi__ConditionalFormattingSamples.xlsx")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        peer = openpyxl.load_workbook(path)
    names = {"colorScale": "color_scale", "dataBar": "data_bar", "iconSet": "icon_set"}
    kinds = set()
    for sheet, ws in zip(qvorn.read(path).sheets, peer.worksheets):
        theirs = []
        for cf in ws.conditional_formatting:
            for r in sorted(cf.rules, key=lambda r: r.priority):
                if r.type in names:
                    part = r.colorScale or r.dataBar or r.iconSet
                    values = [(v.type, None if v.val is None else float(v.val), v.gte is not False) for v in part.cfvo]
                    theirs.append((names[r.type], values))
        ours = [(r["type"], [tuple(v) for v in r["values"]]) for f in sheet.conditional_formats for r in f["rules"]
                if r["type"] in names.values()]
        assert ours == theirs, ws.title
        kinds |= {t for t, _ in ours}
    assert kinds == set(names.values())
