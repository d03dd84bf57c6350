"""The formatting model as a Python script sees it: the default content, the creatable
element classes, one-byte members, Color views, and the Chinese defaults in UTF-8."""

import os
import subprocess
import sys
import textwrap

import pytest

import qvorn

YEN_FORMAT = '"\uffe5"#,##0;"\uffe5"\\-#,##0'


@pytest.fixture
def ctrl():
    c = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    c.InitContent()
    yield c
    c.InitContent()  # the palette belongs to the process: leave it at its defaults


@pytest.fixture
def code_page():
    previous = qvorn.ansi_code_page()
    yield qvorn.set_ansi_code_page
    qvorn.set_ansi_code_page(previous)


def test_default_content_of_a_simplified_chinese_installation(ctrl, code_page):
    code_page(936)
    ctrl.ResetContent()
    ctrl.InitContent()
    assert (ctrl.XFonts.Count, ctrl.NumberFormats.Count, ctrl.Styles.Count, ctrl.CellFormats.Count) == (7, 176, 10, 21)
    assert [f.Size for f in ctrl.XFonts] == [12, 12, 12, 12, 12, 12, 9]
    assert ctrl.XFonts(0).Name == "宋体"
    assert ctrl.XFonts(0).CharSet == 134
    assert ctrl.NumberFormats(5) == YEN_FORMAT
    assert ctrl.NumberFormats("14") == "yyyy-m-d"
    assert ctrl.Styles(0).Name == "常规"
    assert ctrl.Styles(9).Name == "后继超级链接"
    assert ctrl.CellFormats(15).Type == 0 and ctrl.CellFormats(0).Type == 1
    assert list(ctrl.NumberFormats)[31] == 'yyyy"年"m"月"d"日"'
    ctrl.InitContent()
    assert (ctrl.XFonts.Count, ctrl.NumberFormats.Count, ctrl.Styles.Count, ctrl.CellFormats.Count) == (14, 176, 20, 42)


# UTF-8, the Western pages (where the Chinese face name was "??") and the East Asian
# pages but 936: en-US's defaults, the built-in formats as xlrd's own table has them.
@pytest.mark.parametrize("page", [65001, 1252, 1250, 932, 949, 950])
def test_default_content_elsewhere_is_en_us(ctrl, code_page, page):
    import xlrd.formatting

    code_page(page)
    ctrl.ResetContent()
    ctrl.InitContent()
    assert [f.Size for f in ctrl.XFonts] == [10, 10, 10, 10, 10, 10, 8]
    assert {f.Name for f in ctrl.XFonts} == {"Arial"}
    assert ctrl.XFonts(0).CharSet == 1
    assert [ctrl.Styles(i).Name for i in (0, 3, 4, 5, 9)] == ["Normal", "Comma", "Currency", "Percent",
                                                               "Followed Hyperlink"]
    formats = list(ctrl.NumberFormats)
    for index, text in xlrd.formatting.std_format_strings.items():
        assert formats[index] == text, index
    assert all(formats[i] == "" for i in list(range(27, 37)) + list(range(50, 59)))
    assert qvorn._native._builtin_number_formats()[7] == "$#,##0.00_);($#,##0.00)"


@pytest.mark.parametrize(
    "progid, member, good, bad",
    [
        ("Qvorn.XFont", "Underline", 34, 256),
        ("Qvorn.XFont", "CharSet", 134, -1),
        ("Qvorn.CellFormat", "TextIndent", 20, 256),
        ("Qvorn.CellFormat", "TextRotationAngle", 255, 256),
        ("Qvorn.Style", "OutlineLevels", 7, 300),
        ("Qvorn.RowFormat", "OutlineLevels", 7, 300),
        ("Qvorn.ColumnFormat", "CellFormatIndex", -2, 40000),
    ],
)
def test_narrow_members_refuse_what_does_not_fit(progid, member, good, bad):
    obj = qvorn.CreateObject(progid)
    setattr(obj, member, good)
    with pytest.raises(qvorn.AutomationError) as info:
        setattr(obj, member, bad)
    assert info.value.hresult == qvorn.DISP_E_OVERFLOW
    assert getattr(obj, member) == good


def test_row_format_keeps_the_low_sixteen_bits():
    row = qvorn.CreateObject("Qvorn.RowFormat")
    row.Row = 65536 + 7
    row.FirstCol = -1
    assert (row.Row, row.FirstCol, row.LastCol) == (7, 65535, 255)


def test_add_and_color_views(ctrl):
    font = qvorn.CreateObject("Qvorn.XFont")
    assert font.Color == 0
    font.Color = 255
    assert font.ColorIndex == 10
    assert ctrl.XFonts.Add(font, "red") == 7
    assert ctrl.XFonts("red").Color == 255
    assert ctrl.XFonts.Add(qvorn.CreateObject("Qvorn.Style")) == -1

    fmt = qvorn.CreateObject("Qvorn.CellFormat")
    assert ctrl.CellFormats.Add(fmt) == 21
    stored = ctrl.CellFormats(21)
    stored.Borders.ColorIndex = -1
    assert [stored.Borders(i).ColorIndex for i in range(6)] == [65535] * 6
    assert stored.Borders.ColorIndex == 0 and stored.Borders.Count == 6
    assert stored.Borders(6) is None
    stored.Interior.Pattern = 1
    assert (stored.Interior.Color, stored.Interior.PatternColor) == (0xFFFFFF, 0xFFFFFF)

    # The palette is the process's: a second control sees a change made through the first.
    ctrl.Colors[2] = 0x123456
    other = qvorn.CreateObject("Qvorn.QvornCtrl.1")
    assert other.Colors(2) == 0x123456
    assert ctrl.XFonts("red").Color == 0x123456


def test_column_formats_item_by_column():
    sheet = qvorn.CreateObject("Qvorn.Worksheet")
    for first, last in ((0, 2), (2, 5)):
        col = qvorn.CreateObject("Qvorn.ColumnFormat")
        col.FirstCol, col.LastCol, col.Width = first, last, first + 1
        sheet.ColumnFormats.Add(col)
    assert sheet.ColumnFormats.ItemByColumn(2).Width == 1
    assert sheet.ColumnFormats.ItemByColumn(6) is None
    assert [c.Width for c in sheet.ColumnFormats] == [1, 3]
    assert [r for r in sheet.RowFormats] == []


# The defaults as a process meets them, from QVORN_ACP: en-US's without it, under UTF-8 and
# under 1252 (whose "宋体" was "??"), the Simplified Chinese installation's under 936.
@pytest.mark.parametrize("acp, page, font, style, currency", [
    (None, 65001, "Arial", "Comma", "$#,##0_);($#,##0)"),
    ("65001", 65001, "Arial", "Comma", "$#,##0_);($#,##0)"),
    ("1252", 1252, "Arial", "Comma", "$#,##0_);($#,##0)"),
    ("936", 936, "宋体", "千位分隔", '"\uffe5"#,##0;"\uffe5"\\-#,##0'),
])
def test_defaults_of_a_process_follow_its_code_page(acp, page, font, style, currency):
    script = textwrap.dedent(
        r"""
        import sys
        import qvorn
        page, font, style, currency = sys.argv[1:]
        c = qvorn.CreateObject("Qvorn.QvornCtrl.1")
        c.InitContent()
        assert qvorn.ansi_code_page() == int(page), qvorn.ansi_code_page()
        assert c.XFonts(0).Name == font, c.XFonts(0).Name
        assert qvorn.CreateObject("Qvorn.XFont").Name == font
        assert c.Styles(3).Name == style, c.Styles(3).Name
        assert c.NumberFormats(5) == currency, c.NumberFormats(5)
        s = qvorn.CreateObject("Qvorn.Style")
        s.Name = "한국"  # kept only where the code page holds it
        assert (s.Name == "한국") == (page == "65001")
        print("ok")
        """
    )
    env = {k: v for k, v in os.environ.items() if k != "QVORN_ACP"}
    if acp:
        env["QVORN_ACP"] = acp
    done = subprocess.run([sys.executable, "-c", script, str(page), font, style, currency], env=env,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "ok"


def test_text_outside_code_page_936_is_lost_there():
    qvorn.set_ansi_code_page(936)
    s = qvorn.CreateObject("Qvorn.Style")
    s.Name = "한국"
    assert s.Name == "??"
