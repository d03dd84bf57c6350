"""The native API: reading failures, values and dates, writing with styles, saving, the
interpreter lock released while reading, NumPy arrays."""

import datetime
import os
import subprocess
import threading

import pytest
import xlrd

import qvorn
from corpus import corpus_files, dump


@pytest.fixture(autouse=True)
def utf8_model():
    qvorn.set_ansi_code_page(65001)
    yield


def test_read_failures_raise_exceptions_with_the_file_name(tmp_path):
    missing = tmp_path / "missing.xls"
    with pytest.raises(qvorn.ReadError) as error:
        qvorn.read(missing)
    assert isinstance(error.value, FileNotFoundError) and error.value.errno == 2
    assert error.value.filename == str(missing)
    with pytest.raises(FileNotFoundError):
        qvorn.read("")
    text = tmp_path / "notes.xls"
    text.write_text("not a workbook at all")
    with pytest.raises(ValueError, match="notes.xls: not a workbook"):
        qvorn.read(str(text))
    assert issubclass(qvorn.EncryptedError, ValueError)


def test_a_written_book_reads_back_with_every_kind_of_value(tmp_path):
    book = qvorn.Book()
    sheet = book.add_sheet("数据")
    when = datetime.datetime(2024, 2, 29, 13, 45, 30)
    rows = [
        ["text", "汉字 and ñ", 1.5, -2, True, False],
        [None, qvorn.CellError("#DIV/0!"), qvorn.CellError(0x2A), datetime.date(1900, 3, 1), when,
         datetime.time(6, 30)],
    ]
    sheet.write_rows(rows)
    sheet.append([1e300, "", 0.1])
    assert (sheet.nrows, sheet.ncols) == (3, 6)
    path = tmp_path / "kinds.xls"
    book.save(path)

    back = qvorn.read(path)
    assert back.sheet_names == ["数据"]
    values = back["数据"].values()
    assert values[0] == ["text", "汉字 and ñ", 1.5, -2.0, True, False]
    assert values[1] == [None, qvorn.CellError("#DIV/0!"), qvorn.CellError("#N/A"), datetime.date(1900, 3, 1), when,
                         datetime.time(6, 30)]
    assert str(values[1][1]) == "#DIV/0!" and values[1][2].code == 0x2A
    assert values[2][:3] == [1e300, "", 0.1]
    raw = back[0].values(dates=False)
    assert raw[1][3] == 61.0  # Excel counts a 29 February 1900
    assert back[0].cell(1, 4) == when and back[-1].cell(1, 5, dates=False) == 0.2708333333333333

    theirs = xlrd.open_workbook(str(path)).sheet_by_index(0)
    assert theirs.row_values(0) == ["text", "汉字 and ñ", 1.5, -2.0, 1, 0]
    assert list(theirs.row_types(1)[3:]) == [xlrd.XL_CELL_DATE] * 3
    assert xlrd.xldate.xldate_as_datetime(theirs.cell_value(1, 4), 0) == when


@pytest.mark.parametrize("serial, datemode, expected", [
    (1.0, 0, datetime.date(1900, 1, 1)),
    (59.0, 0, datetime.date(1900, 2, 28)),
    (60.0, 0, datetime.date(1900, 2, 28)),  # the day that never was reads as xlrd reads it
    (61.0, 0, datetime.date(1900, 3, 1)),
    (0.0, 1, datetime.date(1904, 1, 1)),
    (1462.0, 1, datetime.date(1908, 1, 2)),
    (45351.5, 0, datetime.datetime(2024, 2, 29, 12, 0)),
    (0.99999999, 0, datetime.time(23, 59, 59, 999000)),
    (2958465.0, 0, datetime.date(9999, 12, 31)),
    (-1.0, 0, -1.0),  # before the first day: the number
])
def test_date_serials_read_as_xlrd_converts_them(tmp_path, serial, datemode, expected):
    book = qvorn.Book()
    book.control.DateSystem1904 = bool(datemode)
    sheet = book.add_sheet("Dates")
    fmt = "yyyy-mm-dd hh:mm:ss.000" if isinstance(expected, datetime.datetime) else (
        "hh:mm:ss.000" if isinstance(expected, datetime.time) else "yyyy-mm-dd")
    sheet.write(0, 0, serial, qvorn.Style(number_format=fmt))
    path = tmp_path / "dates.xls"
    book.save(path)
    back = qvorn.read(path)
    assert back.datemode == datemode
    assert back[0].cell(0, 0) == expected
    if serial >= 0:
        theirs = xlrd.xldate.xldate_as_datetime(serial, datemode)
        ours = back[0].cell(0, 0)
        if isinstance(ours, datetime.time):
            ours = datetime.datetime.combine(theirs.date(), ours)
        elif not isinstance(ours, datetime.datetime):
            ours = datetime.datetime.combine(ours, datetime.time())
        assert ours == theirs


def test_simple_styles_become_fonts_and_formats_that_xlrd_reads(tmp_path):
    book = qvorn.Book()
    sheet = book.add_sheet("Styled")
    heading = qvorn.Style(font="Arial", size=14, bold=True, italic=True, color="#FF0000", fill="yellow",
                          border="thin", align="center", valign="top", wrap=True)
    sheet.write(0, 0, "Heading", heading)
    sheet.write(0, 1, "Again", {"font": "Arial", "size": 14, "bold": True, "italic": True, "color": "#FF0000",
                                "fill": "yellow", "border": "thin", "align": "center", "valign": "top",
                                "wrap": True})
    sheet.write(1, 0, 1234.5, qvorn.Style(number_format="#,##0.00"))
    sheet.write(1, 1, None, qvorn.Style(fill=(0, 0, 255)))  # a blank cell that keeps its fill
    sheet.merge(2, 3, 0, 1)
    sheet.set_column_width(0, 20)
    sheet.set_row_height(0, 30)
    path = tmp_path / "styled.xls"
    book.save(path)

    back = qvorn.read(path)
    assert back[0].merged_cells == [(2, 4, 0, 2)]
    theirs = xlrd.open_workbook(str(path), formatting_info=True)
    s = theirs.sheet_by_index(0)
    xf = theirs.xf_list[s.cell_xf_index(0, 0)]
    assert s.cell_xf_index(0, 0) == s.cell_xf_index(0, 1)  # one format for one style
    font = theirs.font_list[xf.font_index]
    assert (font.name, font.height, font.weight, font.italic) == ("Arial", 280, 700, 1)
    assert theirs.colour_map[font.colour_index] == (255, 0, 0)
    assert theirs.colour_map[xf.background.pattern_colour_index] == (255, 255, 0)
    assert xf.background.fill_pattern == 1
    assert (xf.border.left_line_style, xf.border.bottom_line_style) == (1, 1)
    assert (xf.alignment.hor_align, xf.alignment.vert_align, xf.alignment.text_wrapped) == (2, 0, 1)
    number = theirs.xf_list[s.cell_xf_index(1, 0)]
    assert theirs.format_map[number.format_key].format_str == "#,##0.00"
    assert s.cell_type(1, 1) == xlrd.XL_CELL_BLANK
    assert s.merged_cells == [(2, 4, 0, 2)]
    assert s.colinfo_map[0].width == 20 * 256 and s.rowinfo_map[0].height == 600


def test_bad_styles_and_values_are_refused():
    sheet = qvorn.Book().add_sheet("S")
    with pytest.raises(ValueError, match="colour"):
        qvorn.Style(fill="no such colour")
    with pytest.raises(ValueError, match="border"):
        qvorn.Style(border="wavy")
    with pytest.raises(IndexError):
        sheet.write(65536, 0, 1)
    with pytest.raises(TypeError, match="cannot hold"):
        sheet.write(0, 0, object())
    with pytest.raises(ValueError, match="before"):
        sheet.write(0, 0, datetime.date(1899, 1, 1))
    with pytest.raises(ValueError):
        sheet.book_add = qvorn.Book().add_sheet("S").name and qvorn.Book().add_sheet("")


def test_save_chooses_the_format_by_suffix_and_reports_failures(tmp_path):
    book = qvorn.Book()
    book.add_sheet("Data").append(["a", 1])
    book.save(tmp_path / "out.xml")
    text = (tmp_path / "out.xml").read_text(encoding="utf-8")
    assert '<Worksheet ss:Name="Data">' in text and text == book.to_xml()
    with pytest.raises(ValueError, match="unknown file type"):
        book.save(tmp_path / "out.txt")
    with pytest.raises(OSError):
        book.save(tmp_path / "no such folder" / "out.xls")


def test_control_reaches_the_whole_object_model(tmp_path):
    book = qvorn.read(corpus_files()[-1])
    assert book.control.Worksheets.Count == len(book)
    book.control.Worksheets(0).Name = "Renamed"
    assert book[0].name == "Renamed" and book["Renamed"].name == "Renamed"
    with pytest.raises(KeyError):
        book["no such sheet"]
    with pytest.raises(IndexError):
        book[len(book)]


def test_iter_rows_and_numpy_agree_with_values():
    np = pytest.importorskip("numpy")
    path = os.path.join(os.environ["QVORN_CORPUS"], "biff8", "freexl__oocalc_simple97.xls")
    sheet = qvorn.read(path)[0]
    assert list(sheet.iter_rows(chunk=1)) == sheet.values()
    grid = sheet.to_numpy()
    assert grid.shape == (sheet.nrows, sheet.ncols) and grid.dtype == np.float64
    for r, row in enumerate(sheet.values(dates=False)):
        for c, value in enumerate(row):
            if type(value) in (int, float):
                assert grid[r, c] == value
            else:
                assert np.isnan(grid[r, c])
    assert sheet.to_numpy(dtype=object).tolist() == sheet.values()


def test_two_threads_reading_at_once_give_what_one_after_the_other_gives():
    files = [f for f in corpus_files() if "/biff8/" in f][:12]
    expected = [[s.values() for s in qvorn.read(f)] for f in files]
    results = {}

    def worker(name, order):
        results[name] = [(f, [s.values() for s in qvorn.read(f)]) for f in order for _ in range(3)]

    threads = [threading.Thread(target=worker, args=("a", files)),
               threading.Thread(target=worker, args=("b", list(reversed(files))))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    by_file = dict(zip(files, expected))
    for name in ("a", "b"):
        assert len(results[name]) == 3 * len(files)
        for f, values in results[name]:
            assert values == by_file[f], f


def test_reading_releases_the_interpreter_lock(tmp_path):
    # A large workbook read on one thread while another thread keeps running Python.
    book = qvorn.Book()
    sheet = book.add_sheet("Numbers")
    sheet.write_rows([[float(r * 10 + c) for c in range(10)] for r in range(60000)])
    path = tmp_path / "large.xls"
    book.save(path)
    ticks = []
    done = threading.Event()

    def reader():
        for _ in range(3):
            qvorn.read(path)
        done.set()

    thread = threading.Thread(target=reader)
    thread.start()
    while not done.is_set():
        ticks.append(1)
        done.wait(0.0005)
    thread.join()
    assert len(ticks) > 3


# Encrypted files that the built-in password does not open, with the password that does
# (None: no password we know).
ENCRYPTED = [("biff8/poi__password.xls", "password"), ("biff8/parseexcel__encrypted.xls", "password"),
             ("biff8/poi__35897-type4.xls", None)]


@pytest.mark.parametrize("name,password", ENCRYPTED)
def test_encrypted_files_raise_encrypted_error_in_both_modules(name, password):
    import qvorn.xlrd as qxlrd
    path = os.path.join(os.environ["QVORN_CORPUS"], name)
    with pytest.raises(qvorn.EncryptedError, match="needs a password"):
        qvorn.read(path)
    with pytest.raises(qvorn.EncryptedError, match="wrong password"):
        qvorn.read(path, password="not the password")
    with pytest.raises(qxlrd.XLRDError, match="encrypted"):
        qxlrd.open_workbook(path)
    with pytest.raises(xlrd.XLRDError, match="encrypted"):
        xlrd.open_workbook(path)
    if password is not None:
        book = qvorn.read(path, password=password)
        assert book.sheets and any(sheet.nrows for sheet in book.sheets)
        assert qxlrd.open_workbook(path, password=password).nsheets == len(book.sheets)


def test_a_file_encrypted_with_the_built_in_password_reads_without_one():
    book = qvorn.read(os.path.join(os.environ["QVORN_CORPUS"], "biff5/poi__60284.xls"))
    assert book.sheets


def test_save_with_a_password_encrypts_for_the_peers(tmp_path):
    book = qvorn.Book()
    sheet = book.add_sheet("Secret")
    sheet.write_rows([["name", "amount"], ["Grüße 数据", 1.25]])
    path = tmp_path / "secret.xls"
    book.save(path, password="s3cret")
    with pytest.raises(qvorn.EncryptedError, match="needs a password"):
        qvorn.read(path)
    assert qvorn.read(path, password="s3cret")["Secret"].values() == [["name", "amount"], ["Grüße 数据", 1.25]]
    plain = tmp_path / "plain.xls"
    subprocess.run(["msoffcrypto-tool", "-p", "s3cret", str(path), str(plain)], check=True, capture_output=True)
    assert xlrd.open_workbook(str(plain)).sheet_by_name("Secret").row_values(1) == ["Grüße 数据", 1.25]
    with pytest.raises(ValueError, match="only .xls"):
        book.save(tmp_path / "secret.xml", password="s3cret")


def test_formula_gives_the_text_dump_gives():
    path = os.path.join(os.environ["QVORN_CORPUS"], "biff8", "deb-python3-drslib__CMIP5_archive_size_template.xls")
    status, document, message = dump(path, 65001)
    assert status == 0, message
    book = qvorn.read(path)
    seen = 0
    for sheet, dumped in zip(book.sheets, document["sheets"]):
        for r, c, kind, *rest in dumped["cells"]:
            if kind.endswith("formula"):
                assert sheet.formula(r, c) == rest[2], (sheet.name, r, c)
                assert sheet.formula(r, c, r1c1=True).startswith("=")
                seen += 1
            else:
                assert sheet.formula(r, c) is None
    assert seen > 1000
    with pytest.raises(IndexError):
        book.sheets[0].formula(70000, 0)
    assert book.sheets[0].formula(65535, 255) is None


def test_file_code_page_reads_one_book_in_that_page():
    """file_code_page applies to the book read with it, not to the process: the same
    file then reads in its own page again; a page the reader cannot convert is refused."""
    path = next(f for f in corpus_files() if f.endswith("deb-libdbd-excel-perl__testj.xls"))
    own = qvorn.read(path).sheet_names
    theirs = xlrd.open_workbook(path, encoding_override="cp1251", logfile=open(os.devnull, "w"))
    assert qvorn.read(path, file_code_page=1251).sheet_names == theirs.sheet_names() != own
    assert qvorn.read(path).sheet_names == own and qvorn.file_code_page() == 0
    with pytest.raises(ValueError, match="12345"):
        qvorn.read(path, file_code_page=12345)


def test_freed_arenas_kept_within_the_bound():
    """Importing qvorn keeps some arenas the interpreter frees, for its next objects, and
    never more than the bound: dropping far more objects than that gives the rest back."""
    from qvorn import _native
    try:
        _native._keep_freed_arenas(8)
        floats = [float(i) for i in range(2_000_000)]  # about 48 MiB of floats
        del floats
        assert 0 < _native._held_arenas() <= 8
        again = [float(i) for i in range(2_000_000)]  # the held ones are taken before new ones
        assert _native._held_arenas() < 8
        del again
        _native._keep_freed_arenas(0)
        assert _native._held_arenas() == 0
    finally:
        _native._keep_freed_arenas(64)


def test_arena_cache_can_be_left_out():
    """QVORN_PYTHON_ARENAS=0 before the import leaves the interpreter's allocator alone:
    no freed arena is held."""
    script = ("import qvorn\nfrom qvorn import _native\nx = [float(i) for i in range(2_000_000)]\ndel x\n"
              "print(_native._held_arenas())")
    held = {}
    for setting in ("0", "1"):
        result = subprocess.run(["/usr/bin/python3", "-c", script], capture_output=True, timeout=120,
                                env=dict(os.environ, QVORN_PYTHON_ARENAS=setting))
        assert result.returncode == 0, result.stderr.decode("utf-8", "replace")
        held[setting] = int(result.stdout)
    assert held["0"] == 0 and held["1"] > 0


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer keeps freed memory in its quarantine, so the resident size "
                           "does not fall back whatever the arenas do")
def test_arenas_beyond_the_bound_give_their_memory_back():
    """Arenas beyond the bound return their memory to the system (the resident size falls
    back), and the next objects are made in them again with their own values."""
    from qvorn import _native

    def resident_mib():
        with open("/proc/self/statm") as statm:
            return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20

    try:
        _native._keep_freed_arenas(0)
        for _ in range(3):  # the freed addresses are reused, round after round
            before = resident_mib()
            floats = [float(i) for i in range(2_000_000)]  # about 48 MiB of floats
            grown = resident_mib()
            assert grown - before > 30
            assert floats[1_999_999] == 1_999_999.0 and sum(floats[:1000]) == 499_500.0
            del floats
            assert resident_mib() - before < 10
            assert _native._held_arenas() == 0
    finally:
        _native._keep_freed_arenas(64)


def test_texts_kept_by_the_book_follow_its_changes(tmp_path):
    """values() keeps each shared string as one str for the book's life; when the book
    changes (a cell written, another file read into its control) the values are the new
    texts, never the kept ones."""
    paths = {}
    for name, texts in (("a", ["same", "beta", "\u03b3\u03b4"]), ("b", ["fine", "beta", "\u03b5"])):
        book = qvorn.Book()
        sheet = book.add_sheet("S")
        sheet.append(texts)
        sheet.append(texts[::-1])
        paths[name] = str(tmp_path / (name + ".xls"))
        book.save(paths[name])
    book = qvorn.read(paths["a"])
    first = book[0].values()
    assert first == [["same", "beta", "\u03b3\u03b4"], ["\u03b3\u03b4", "beta", "same"]]
    assert book[0].values()[1][2] is first[0][0]  # the same str, kept
    book[0].write(0, 1, "written")
    assert book[0].values() == [["same", "written", "\u03b3\u03b4"], ["\u03b3\u03b4", "beta", "same"]]
    book.control.Read(paths["b"])
    expected = [["fine", "beta", "\u03b5"], ["\u03b5", "beta", "fine"]]
    assert book[0].values() == expected == qvorn.read(paths["b"])[0].values()
    assert [row for row in book[0].iter_rows()] == expected
