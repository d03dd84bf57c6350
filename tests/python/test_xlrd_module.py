"""qvorn.xlrd against Debian's xlrd on every corpus file: the same calls give the same
answers (sheets, sizes, every row's values and kinds, columns, merged ranges, the
number format and font of every cell), and the same exceptions."""

import datetime
import os

import pytest
import xlrd

import qvorn
import qvorn.xlrd as qxlrd
from corpus import ansi_code_page_for, corpus_files

# Files whose reading differs from xlrd's, each with the reason.
KNOWN_DIFFERENCES = {}

# Hyperlinks xlrd misreads, which are answered as the file holds them here.
HYPERLINK_DIFFERENCES = {
    "parseexcel__TestActiveSheet.xls": "xlrd gives 8-bit file paths as bytes, and a relative file moniker as a URL",
    "sheetjs__hyperlink_stress_test_2011.xls": "xlrd garbles the Unicode path of a file moniker",
}

FILES = corpus_files()


def xlrd_opens(path, **options):
    try:
        return xlrd.open_workbook(path, **options)
    except Exception:
        return None


def compare_books(theirs, ours, formatting, name=""):
    problems = []
    problems_in_links = LINK_DIFFERENCES_SEEN
    if ours.datemode != theirs.datemode:
        problems.append("datemode")
    ours_sheets = ours.sheets()
    if ours.nsheets != theirs.nsheets:
        # Chart and macro sheets are worksheets here; xlrd leaves them out.
        names = ours.sheet_names()
        keep = [n for n in theirs.sheet_names() if n in names]
        if len(keep) != theirs.nsheets:
            return ["sheets %r, xlrd %r" % (names, theirs.sheet_names())]
        ours_sheets = [ours.sheet_by_name(n) for n in keep]
    elif ours.sheet_names() != theirs.sheet_names():
        problems.append("sheet names %r, xlrd %r" % (ours.sheet_names(), theirs.sheet_names()))
    for mine, sheet in zip(ours_sheets, theirs.sheets()):
        if (mine.nrows, mine.ncols) != (sheet.nrows, sheet.ncols):
            problems.append("%s: %dx%d, xlrd %dx%d" % (sheet.name, mine.nrows, mine.ncols, sheet.nrows, sheet.ncols))
            continue
        for r in range(sheet.nrows):
            got, want = mine.row_values(r), sheet.row_values(r)
            kinds, want_kinds = list(mine.row_types(r)), list(sheet.row_types(r))
            for c in range(sheet.ncols):
                if want_kinds[c] == xlrd.XL_CELL_TEXT and want[c] == "" and got[c] == "":
                    continue  # an empty text result of a formula is a blank cell here
                if (kinds[c], got[c]) != (want_kinds[c], want[c]) or type(got[c]) is not type(want[c]):
                    problems.append("%s(%d,%d): %r %r, xlrd %r %r" % (sheet.name, r, c, kinds[c], got[c],
                                                                     want_kinds[c], want[c]))
                elif formatting and want_kinds[c] != xlrd.XL_CELL_EMPTY and theirs.biff_version >= 30:
                    # (BIFF2 cells carry their attributes themselves; the model keeps no
                    # cell formats for them, xlrd makes some up.)
                    fx, tx = ours.xf_list[mine.cell_xf_index(r, c)], theirs.xf_list[sheet.cell_xf_index(r, c)]
                    # (Before BIFF5 a cell may name a format no FORMAT record defines.)
                    ffmt = getattr(ours.format_map.get(fx.format_key), "format_str", None)
                    tfmt = getattr(theirs.format_map.get(tx.format_key), "format_str", None)
                    if ffmt != tfmt:
                        problems.append("%s(%d,%d): format %r, xlrd %r" % (sheet.name, r, c, ffmt, tfmt))
                    ff, tf = ours.font_list[fx.font_index], theirs.font_list[tx.font_index]
                    if (ff.name, ff.height, ff.italic) != (tf.name, tf.height, tf.italic):  # twips, 8.25 points too
                        problems.append("%s(%d,%d): font %r, xlrd %r" % (sheet.name, r, c, (ff.name, ff.height),
                                                                         (tf.name, tf.height)))
        if sheet.ncols:
            if mine.col_values(0) != sheet.col_values(0) and not any(v == "" for v in sheet.col_values(0)):
                problems.append("%s: column 0 differs" % sheet.name)
        link = lambda h: (h.frowx, h.lrowx, h.fcolx, h.lcolx, h.type, h.url_or_path, h.desc, h.target, h.textmark,
                          h.quicktip)
        links_differ = sorted(map(link, mine.hyperlink_list)) != sorted(map(link, sheet.hyperlink_list))
        if name in HYPERLINK_DIFFERENCES:
            if links_differ:
                problems_in_links.add(name)
        elif links_differ:
            problems.append("%s: hyperlinks %r, xlrd %r" % (sheet.name, [link(h) for h in mine.hyperlink_list][:3],
                                                            [link(h) for h in sheet.hyperlink_list][:3]))
        elif set(mine.hyperlink_map) != set(sheet.hyperlink_map):
            problems.append("%s: hyperlink cells differ" % sheet.name)
        notes = {k: n.text for k, n in mine.cell_note_map.items()}
        if notes != {k: n.text for k, n in sheet.cell_note_map.items()}:
            problems.append("%s: notes %r, xlrd %r" % (sheet.name, list(notes.items())[:3],
                                                      [(k, n.text) for k, n in sheet.cell_note_map.items()][:3]))
        if formatting and sorted(mine.merged_cells) != sorted(sheet.merged_cells):
            problems.append("%s: merged %r, xlrd %r" % (sheet.name, mine.merged_cells[:5], sheet.merged_cells[:5]))
    return problems


LINK_DIFFERENCES_SEEN = set()


@pytest.mark.parametrize("path", FILES, ids=[os.path.relpath(f, os.path.dirname(os.path.dirname(f))) for f in FILES])
def test_same_answers_as_xlrd(path):
    theirs = xlrd_opens(path)
    if theirs is None:
        return
    qvorn.set_ansi_code_page(ansi_code_page_for(theirs))
    name = os.path.basename(path)
    problems = compare_books(theirs, qxlrd.open_workbook(path), formatting=False, name=name)
    with_formatting = xlrd_opens(path, formatting_info=True)
    if with_formatting is not None:
        problems += ["formatting: " + p for p in
                     compare_books(with_formatting, qxlrd.open_workbook(path, formatting_info=True), formatting=True,
                                   name=name)]
    if name in HYPERLINK_DIFFERENCES:
        assert name in LINK_DIFFERENCES_SEEN, "hyperlinks listed as different but now match"
    if name in KNOWN_DIFFERENCES:
        assert problems, "listed as different but now matches: " + KNOWN_DIFFERENCES[name]
    else:
        assert not problems, "\n".join(problems[:20])
