"""qvorn.xlrd against Debian's xlrd, past values: the names of every module, the number
formats (format_map with the built-ins xlrd fills in, Format.type), the fonts with xlrd's
stand-in at index 4, row lengths with and without ragged_rows, the sheets' window
fields, what bad cell arguments raise, and a damaged compound document."""

import importlib
import os

import pytest
import xlrd

import qvorn
import qvorn.xlrd as qxlrd
from corpus import ansi_code_page_for, corpus_files

FILES = corpus_files()
ROOT = os.environ.get("QVORN_CORPUS", "")
QUIET = open(os.devnull, "w")

MODULES = ["", ".book", ".sheet", ".biffh", ".xldate", ".formatting", ".formula", ".compdoc", ".timemachine",
           ".info"]

# Public names of Debian's xlrd that qvorn.xlrd leaves out, with the reason.
NOT_PROVIDED = {
    "": {"X12Book": "the .xlsx reader xlrd 2.0 dropped", "xlsx": "the .xlsx reader xlrd 2.0 dropped"},
    ".formatting": dict.fromkeys(["default_palette", "excel_default_palette_b2", "excel_default_palette_b5",
                                  "excel_default_palette_b8", "initialise_colour_map"],
                                 "the palette is the model's (book.colour_map)"),
    ".formula": dict.fromkeys(["adjust_cell_addr_biff8", "adjust_cell_addr_biff_le7", "binop_rules", "do_box_funcs",
                               "func_defs", "get_cell_addr", "get_cell_range_addr", "get_externsheet_local_range",
                               "get_externsheet_local_range_b57", "onames", "szdict", "sztab0", "sztab1", "sztab2",
                               "sztab3", "sztab4", "tAttrNames", "tIsectFuncs", "tRangeFuncs", "unop_rules"],
                              "the tables and steps of xlrd's formula decompiler; qvorn has its own"),
}

# xlrd 2.0's documented top-level names (Debian's 1.2 lacks XLS_SIGNATURE and the rest).
XLRD2_NAMES = ["XLS_SIGNATURE", "ZIP_SIGNATURE", "PEEK_SIZE", "FILE_FORMAT_DESCRIPTIONS", "inspect_format",
               "open_workbook", "dump", "count_records", "Book", "empty_cell", "XLRDError", "XLDateError",
               "xldate_as_tuple", "xldate_as_datetime", "colname", "cellname", "cellnameabs", "biff_text_from_num",
               "error_text_from_code", "open_workbook_xls", "__version__", "__VERSION__"]


def plain(value):
    """Whether a value compares by content (numbers, texts, and containers of them)."""
    if isinstance(value, (bool, int, float, str, bytes, type(None))):
        return True
    if isinstance(value, (tuple, list, frozenset, set)):
        return all(plain(v) for v in value)
    if isinstance(value, dict):
        return all(plain(k) and plain(v) for k, v in value.items())
    return False


@pytest.mark.parametrize("module", MODULES, ids=lambda m: "xlrd" + m)
def test_every_public_name_of_the_module(module):
    theirs = importlib.import_module("xlrd" + module)
    ours = importlib.import_module("qvorn.xlrd" + module)
    skipped = NOT_PROVIDED.get(module, {})
    missing = [n for n in dir(theirs) if not n.startswith("_") and n not in skipped and n not in dir(ours)]
    assert not missing, missing
    for name in skipped:
        assert name not in dir(ours), "%s is provided now: drop it from NOT_PROVIDED" % name
    # The constants and tables are xlrd's (record numbers, kinds, texts); callables and
    # modules are compared by kind.
    for name in dir(theirs):
        if name.startswith("_") or name in skipped or name in ("__version__", "__VERSION__"):
            continue
        want, got = getattr(theirs, name), getattr(ours, name)
        if plain(want) and name not in ("python_version", "biff_rec_name_dict", "__file__"):
            assert got == want, name
        elif callable(want):
            assert callable(got), name


def test_xlrd2_top_level_names():
    assert not [n for n in XLRD2_NAMES if not hasattr(qxlrd, n)]
    assert qxlrd.XLS_SIGNATURE == b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" and qxlrd.PEEK_SIZE == 8
    assert qxlrd.__version__ == "2.0.1"
    for name in ("oREF", "Operand", "Ref3D", "rangename3d", "FMLA_TYPE_NAME", "okind_dict"):
        assert getattr(qxlrd, name) is getattr(qxlrd.formula, name)  # formula's __all__, as in xlrd


def open_both(path, **options):
    try:
        theirs = xlrd.open_workbook(path, logfile=QUIET, **options)
    except Exception:
        return None, None
    qvorn.set_ansi_code_page(ansi_code_page_for(theirs))
    return theirs, qxlrd.open_workbook(path, **options)


def formats(book):
    return {key: (f.format_key, f.type, f.format_str) for key, f in book.format_map.items()}


def font(f):
    # (Weights and sizes are the model's: see test_xlrd_module.py.)
    return (f.font_index, f.name) if f.font_index == 4 else (f.font_index, f.name, f.italic)


# BIFF2 files whose FORMAT record holds a NUL byte, which xlrd keeps in the text.
NUL_FORMATS = {"edr__Test_git_issue_368_label_xf.xls", "edr__Test_git_issue_375_ixfe_rowmap.xls"}
# The workbook of BIFF4 sheets: each sheet brings its own fonts and formats, which xlrd
# reads from the globals alone, and its sheets keep the names the reader gives them.
BIFF4_WORKBOOK = "freexl__simple2003_4WB.xlw"


@pytest.mark.parametrize("path", FILES, ids=os.path.basename)
def test_formats_and_fonts_as_xlrd(path):
    theirs, ours = open_both(path, formatting_info=True)
    if theirs is None:
        return
    name = os.path.basename(path)
    problems = []
    want, got = formats(theirs), formats(ours)
    if name in NUL_FORMATS:
        want = {k: (a, b, c.replace("\0", "")) for k, (a, b, c) in want.items()}
    if got != want:
        problems.append("format_map: %r" % [(k, want.get(k), got.get(k)) for k in sorted(set(want) | set(got))
                                            if want.get(k) != got.get(k)][:5])
    if [f.format_key for f in ours.format_list] != [f.format_key for f in theirs.format_list]:
        problems.append("format_list keys differ")
    if ours.actualfmtcount != theirs.actualfmtcount:
        problems.append("actualfmtcount %d, xlrd %d" % (ours.actualfmtcount, theirs.actualfmtcount))
    if len(ours.font_list) != len(theirs.font_list):
        problems.append("%d fonts, xlrd %d" % (len(ours.font_list), len(theirs.font_list)))
    elif [font(f) for f in ours.font_list] != [font(f) for f in theirs.font_list]:
        problems.append("fonts differ")
    if name == BIFF4_WORKBOOK:
        assert problems, "the BIFF4 workbook now reads as xlrd reads it"
    else:
        assert not problems, "\n".join(problems)


def window(sheet):
    """The window fields xlrd reads from WINDOW2 and SCL that the model keeps."""
    names = [n for n, _ in qxlrd.sheet._WINDOW2_options if n not in UNKEPT_WINDOW_FIELDS]
    if sheet.biff_version < 50:
        # The model keeps no tab flags before BIFF5: the first sheet is the selected one.
        names = [n for n in names if n not in ("sheet_selected", "sheet_visible")]
    names += ["first_visible_rowx", "first_visible_colx", "gridline_colour_index", "gridline_colour_rgb",
              "cached_page_break_preview_mag_factor", "cached_normal_view_mag_factor", "scl_mag_factor",
              "cooked_page_break_preview_mag_factor", "cooked_normal_view_mag_factor", "utter_max_rows",
              "utter_max_cols", "visibility", "nrows", "ncols", "biff_version"]
    return {n: getattr(sheet, n) for n in names}


# WINDOW2 bits the model does not keep: the sheet reads 0 for them.
UNKEPT_WINDOW_FIELDS = {"remove_splits_if_pane_freeze_is_removed", "columns_from_right_to_left"}
# Files without a WINDOW2 record, whose sheets answer the model's default window.
NO_WINDOW = {"edr__biff3.xls", "xlrd__biff4_no_format_no_window2.xls",
             # WINDOW2 flags the model derives from elsewhere: the sheet shown is the
             # workbook window's, a frozen pane needs its PANE record.
             "edr__Test_git_issue_467_sst_empty_continue.xls", "npm-xls__data.xls", "poi__12843-1.xls"}


@pytest.mark.parametrize("path", FILES, ids=os.path.basename)
def test_sizes_rows_and_windows_as_xlrd(path):
    for ragged in (False, True):
        theirs, ours = open_both(path, ragged_rows=ragged, formatting_info=ragged)
        if theirs is None:
            return
        for a in theirs.sheets():
            b = ours.sheet_by_name(a.name) if a.name in ours.sheet_names() else None
            if b is None:
                continue
            assert (b.nrows, b.ncols) == (a.nrows, a.ncols), a.name
            lengths = [a.row_len(r) for r in range(a.nrows)]
            assert [b.row_len(r) for r in range(b.nrows)] == lengths, (a.name, ragged)
            if ragged:
                assert [b.row_values(r) for r in range(b.nrows)] == [a.row_values(r) for r in range(a.nrows)]
                # (An empty text counts as a blank cell: xlrd's kind for it depends on
                # the record that holds it, see test_xlrd_module.py.)
                def kinds(sheet):
                    return [[xlrd.XL_CELL_BLANK if (k, v) == (xlrd.XL_CELL_TEXT, "") else k
                             for k, v in zip(sheet.row_types(r), sheet.row_values(r))] for r in range(sheet.nrows)]
                assert kinds(b) == kinds(a), a.name
            # (BIFF2 window records are read differently by xlrd: its option bytes.)
            if theirs.biff_version >= 30 and os.path.basename(path) not in NO_WINDOW:
                assert window(b) == window(a), a.name
                if a.default_row_height is not None:
                    assert b.default_row_height == a.default_row_height, a.name


BAD_CELLS = [(0, 0), (0, -1), (-1, -1), (99, 0), (0, 99), (-99, 0), (0, -99), ("0", 0), (0, "0"), (0.0, 0),
             (None, 0), (0, None), (True, 0), (10**30, 0), (1, 3), (2, 2)]


@pytest.mark.parametrize("ragged", [False, True])
@pytest.mark.parametrize("formatting", [False, True])
def test_bad_cell_arguments_raise_what_xlrd_raises(ragged, formatting):
    path = os.path.join(ROOT, "biff8", "xlrd__ragged.xls")
    theirs, ours = open_both(path, ragged_rows=ragged, formatting_info=formatting)
    a, b = theirs.sheet_by_index(0), ours.sheet_by_index(0)

    def answer(call):
        try:
            return repr(call())
        except Exception as error:  # the exception's class is the answer
            return type(error).__name__

    for args in BAD_CELLS:
        for method in ("cell", "cell_value", "cell_type") + (("cell_xf_index",) if formatting else ()):
            assert answer(lambda: getattr(b, method)(*args)) == answer(lambda: getattr(a, method)(*args)), \
                (method, args)
        # sheet[r, c] is xlrd 2.0's sheet.cell(r, c), which Debian's 1.2 lacks.
        assert answer(lambda: b[args]) == answer(lambda: a.cell(*args)), args
    for rowx in (0, 1, -1, 99, "0"):
        for method in ("row", "row_values", "row_types", "row_len", "row_slice"):
            assert answer(lambda: getattr(b, method)(rowx)) == answer(lambda: getattr(a, method)(rowx)), \
                (method, rowx)
    assert answer(lambda: b[1, 2, 3]) == "TypeError"


def test_a_damaged_compound_document_raises_compdoc_error():
    path = os.path.join(ROOT, "biff8", "libxls__xls2csv_ole_read_MSAT_772.xls")
    with pytest.raises(xlrd.compdoc.CompDocError):
        xlrd.open_workbook(path, logfile=QUIET)
    with pytest.raises(qxlrd.compdoc.CompDocError, match="Workbook corruption"):
        qxlrd.open_workbook(path)
    # Told to pass over the damage, the reader still finds no workbook in it.
    with pytest.raises(qxlrd.XLRDError):
        qxlrd.open_workbook(path, ignore_workbook_corruption=True)
    assert not issubclass(qxlrd.compdoc.CompDocError, qxlrd.XLRDError)


def test_book_and_name_fields_as_xlrd():
    path = os.path.join(ROOT, "biff8", "deb-python3-xlrd__namesdemo.xls")
    theirs, ours = open_both(path, formatting_info=True)
    for field in ("nsheets", "datemode", "biff_version", "codepage", "encoding", "actualfmtcount", "xfcount",
                  "ragged_rows", "on_demand", "formatting_info", "user_name", "verbosity", "raw_user_name",
                  "builtinfmtcount"):
        assert getattr(ours, field) == getattr(theirs, field), field
    assert ours.logfile is sys_stdout() and ours.stream_len == os.path.getsize(path)
    for a, b in zip(theirs.name_obj_list, ours.name_obj_list):
        for field in ("name", "scope", "excel_sheet_index", "any_rel", "any_err", "any_external", "evaluated",
                      "basic_formula_len", "name_index", "option_flags"):
            assert getattr(b, field) == getattr(a, field), (a.name, field)


def sys_stdout():
    import sys
    return sys.stdout
