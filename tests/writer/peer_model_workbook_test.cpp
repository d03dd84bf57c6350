// The workbook built through the model alone, written and opened by xlrd (with its
// formatting) and by LibreOffice, which converts it to an .xlsx file whose parts show
// what it read: cells, fonts, borders, fills, number formats, merged ranges, every kind
// of hyperlink, page setup, column widths, row heights and panes.

#include <gtest/gtest.h>

#include "model_workbook.h"
#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

// Checks the written file with xlrd and LibreOffice's .xlsx of it; prints one line per
// difference and exits 1 when there is any.
constexpr const char* kCheckScript = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
import xlrd

xls, xlsx = sys.argv[1], sys.argv[2]
problems = []
def expect(what, got, wanted):
    if got != wanted:
        problems.append("%s: %r, wanted %r" % (what, got, wanted))

# --- xlrd
book = xlrd.open_workbook(xls, formatting_info=True)
expect("sheet names", book.sheet_names(), ["Cells", "Layout"])
expect("user name", book.user_name, "Writer test")
cells = book.sheet_by_name("Cells")
T, N, D, B, E, BL = xlrd.XL_CELL_TEXT, xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE, xlrd.XL_CELL_BOOLEAN, xlrd.XL_CELL_ERROR, xlrd.XL_CELL_BLANK
wanted = {(0, 0): (T, "Bold red text"), (0, 1): (D, 45000.0), (0, 2): (N, 1234.5678), (1, 0): (BL, ""),
          (1, 1): (N, 65535.0), (1, 2): (N, 0.1 + 0.2), (2, 0): (T, "中文 und Ümlaut"), (2, 1): (B, 1),
          (2, 2): (E, 7), (3, 0): (N, 2.5), (3, 1): (T, "formula text"), (3, 2): (B, 0), (3, 3): (E, 42),
          (4, 0): (N, -1e300), (13, 1): (T, "merged")}
for i in range(6):
    wanted[(6 + i, 0)] = (T, "link %d" % i)
for (r, c), value in wanted.items():
    cell = cells.cell(r, c)
    expect("xlrd cell %d,%d" % (r, c), (cell.ctype, cell.value), value)

def xf_of(r, c):
    return book.xf_list[cells.cell_xf_index(r, c)]
framed = xf_of(0, 0)
font = book.font_list[framed.font_index]
expect("bold font", (font.name, font.height, font.weight, font.italic, font.underline_type, font.colour_index),
       ("Arial", 280, 700, 1, 1, 10))
expect("borders", (framed.border.left_line_style, framed.border.left_colour_index, framed.border.bottom_line_style,
                   framed.border.bottom_colour_index), (1, 10, 2, 12))
expect("fill", (framed.background.fill_pattern, framed.background.pattern_colour_index), (1, 13))
expect("alignment", framed.alignment.hor_align, 2)
expect("blank keeps its format", cells.cell_xf_index(1, 0), cells.cell_xf_index(0, 0))
date = xf_of(0, 1)
font = book.font_list[date.font_index]
expect("strike font", (font.name, font.height, font.struck_out, font.colour_index), ("Courier New", 170, 1, 12))
expect("date format", book.format_map[date.format_key].format_str, "yyyy-mm-dd")
amount = xf_of(0, 2)
expect("amount format", (book.format_map[amount.format_key].format_str, amount.alignment.text_wrapped), ("#,##0.000", 1))
expect("merged", cells.merged_cells, [(13, 16, 1, 4)])
links = [(h.frowx, h.type, h.url_or_path, h.desc, h.textmark, h.quicktip) for h in cells.hyperlink_list]
expect("hyperlinks", links, [
    (6, "url", "http://example.com/page", "link 0", None, "a tip"),
    (7, "local file", b"C:\\data\\report.xls", "link 1", None, None),
    (8, "url", "../data/report.xls", "link 2", None, None),
    (9, "local file", b"report.xls", "link 3", None, None),
    (10, "unc", "\\\\server\\share\\book.xls", "link 4", None, None),
    (11, "workbook", None, "link 5", "Layout!B2", None)])
expect("frozen pane", (cells.panes_are_frozen, cells.vert_split_pos, cells.horz_split_pos), (1, 1, 1))
expect("column width", cells.colinfo_map[0].width, 20 * 256)
expect("row height", cells.rowinfo_map[0].height, 600)
layout = book.sheet_by_name("Layout")
expect("split pane", (layout.panes_are_frozen, layout.vert_split_pos, layout.horz_split_pos,
                      layout.horz_split_first_visible, layout.vert_split_first_visible), (0, 2000, 1000, 4, 3))
expect("zoom", layout.scl_mag_factor, 75)

# --- LibreOffice, through the .xlsx it made of the file
ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
rel = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
z = zipfile.ZipFile(xlsx)
def part(name):
    return ET.fromstring(z.read(name))
names = [s.get("name") for s in part("xl/workbook.xml").iter("{%s}sheet" % ns["m"])]
expect("LibreOffice sheets", names, ["Cells", "Layout"])
strings = ["".join(t.text or "" for t in si.iter("{%s}t" % ns["m"])) for si in part("xl/sharedStrings.xml")]
styles = part("xl/styles.xml")
fonts = styles.find("m:fonts", ns).findall("m:font", ns)
fills = styles.find("m:fills", ns).findall("m:fill", ns)
borders = styles.find("m:borders", ns).findall("m:border", ns)
formats = {f.get("numFmtId"): f.get("formatCode") for f in styles.find("m:numFmts", ns)}
xfs = styles.find("m:cellXfs", ns).findall("m:xf", ns)
sheet = part("xl/worksheets/sheet1.xml")
values = {}
for c in sheet.iter("{%s}c" % ns["m"]):
    v = c.find("m:v", ns)
    text = v.text if v is not None else None
    if c.get("t") == "s":
        text = strings[int(text)]
    values[c.get("r")] = (c.get("t"), text, int(c.get("s", "0")))
for ref, kind, text in [("A1", "s", "Bold red text"), ("B1", "n", "45000"), ("C1", "n", "1234.5678"),
                        ("B2", "n", "65535"), ("A3", "s", "中文 und Ümlaut"), ("B3", "b", "1"), ("C3", "e", "#DIV/0!"),
                        ("A4", "n", "2.5"), ("B4", "s", "formula text"), ("C4", "b", "0"), ("D4", "e", "#N/A"),
                        ("A5", "n", "-1E+300"), ("B14", "s", "merged")]:
    expect("LibreOffice " + ref, values.get(ref, (None, None, 0))[:2], (kind, text))
def xf(ref):
    return xfs[values[ref][2]]
def props(element):
    return {child.tag.split("}")[1]: child.get("val", "") or child.get("rgb", "") for child in element}
a1 = xf("A1")
font = props(fonts[int(a1.get("fontId"))])
expect("LibreOffice bold font", {k: font.get(k) for k in ("b", "i", "u", "sz", "name")},
       {"b": "true", "i": "true", "u": "single", "sz": "14", "name": "Arial"})
expect("LibreOffice font colour", fonts[int(a1.get("fontId"))].find("m:color", ns).get("rgb"), "FFFF0000")
border = borders[int(a1.get("borderId"))]
expect("LibreOffice borders", (border.find("m:left", ns).get("style"), border.find("m:left/m:color", ns).get("rgb"),
                               border.find("m:bottom", ns).get("style"), border.find("m:bottom/m:color", ns).get("rgb")),
       ("thin", "FFFF0000", "medium", "FF0000FF"))
fill = fills[int(a1.get("fillId"))].find("m:patternFill", ns)
expect("LibreOffice fill", (fill.get("patternType"), fill.find("m:fgColor", ns).get("rgb")), ("solid", "FFFFFF00"))
expect("LibreOffice alignment", a1.find("m:alignment", ns).get("horizontal"), "center")
b1 = xf("B1")
expect("LibreOffice date format", formats.get(b1.get("numFmtId")), "yyyy\\-mm\\-dd")
font = props(fonts[int(b1.get("fontId"))])
expect("LibreOffice strike font", (font.get("strike"), font.get("sz"), font.get("name")), ("true", "8.5", "Courier New"))
c1 = xf("C1")
expect("LibreOffice amount", (formats.get(c1.get("numFmtId")), c1.find("m:alignment", ns).get("wrapText")),
       ("#,##0.000", "true"))
expect("LibreOffice merged", [m.get("ref") for m in sheet.iter("{%s}mergeCell" % ns["m"])], ["B14:D16"])
rels = {r.get("Id"): r.get("Target") for r in part("xl/worksheets/_rels/sheet1.xml.rels")}
targets = [(h.get("ref"), rels.get(h.get(rel), h.get("location"))) for h in sheet.iter("{%s}hyperlink" % ns["m"])]
ends = ["http://example.com/page", "C:/data/report.xls", "data/report.xls", "report.xls", "//server/share/book.xls",
        "Layout!B2"]
expect("LibreOffice hyperlink cells", [t[0] for t in targets], ["A7", "A8", "A9", "A10", "A11", "A12"])
for (ref, target), end in zip(targets, ends):
    if not (target or "").endswith(end):
        problems.append("LibreOffice hyperlink %s: %r, wanted one ending in %r" % (ref, target, end))
pane = sheet.find("m:sheetViews/m:sheetView/m:pane", ns)
expect("LibreOffice frozen pane", (pane.get("state"), pane.get("xSplit"), pane.get("ySplit")), ("frozen", "1", "1"))
col = sheet.find("m:cols/m:col", ns)
expect("LibreOffice column width", round(float(col.get("width"))), 20)
expect("LibreOffice row height", sheet.find("m:sheetData/m:row", ns).get("ht"), "30")
layout = part("xl/worksheets/sheet2.xml")
view = layout.find("m:sheetViews/m:sheetView", ns)
pane = view.find("m:pane", ns)
expect("LibreOffice split pane", (pane.get("state"), pane.get("xSplit"), pane.get("ySplit"), view.get("zoomScale")),
       ("split", "2000", "1000", "75"))
setup = layout.find("m:pageSetup", ns)
expect("LibreOffice page setup", (setup.get("orientation"), setup.get("scale"), setup.get("paperSize")),
       ("landscape", "85", "9"))
margins = layout.find("m:pageMargins", ns)
expect("LibreOffice margins", (float(margins.get("left")), float(margins.get("top"))), (0.5, 1.0))
expect("LibreOffice header", layout.find("m:headerFooter/m:oddHeader", ns).text, "&LLeft head")
expect("LibreOffice footer", layout.find("m:headerFooter/m:oddFooter", ns).text, "&CPage &P")
expect("LibreOffice gridlines", layout.find("m:printOptions", ns).get("gridLines"), "true")

print("\n".join(problems) if problems else "all seen")
sys.exit(1 if problems else 0)
)PY";

TEST(PeerModelWorkbook, XlrdAndLibreOfficeShowAllOfIt) {
  text::setAnsiCodePage(text::kUtf8CodePage);
  auto control = std::make_shared<CQvornCtrl>();
  buildModelWorkbook(control->workbook);
  std::filesystem::path dir = qvorn::testing::scratchDir();
  std::filesystem::path file = dir / "model.xls";
  ASSERT_TRUE(control->Write(automation::Variant::bstr(text::utf8ToUtf16(file.string()))));
  text::setAnsiCodePage(text::kDefaultAnsiCodePage);

  using qvorn::testing::shellQuote;
  std::string profile = "file://" + (dir / "profile").string();
  qvorn::testing::CommandResult converted = qvorn::testing::runCommand(
      "soffice -env:UserInstallation=" + shellQuote(profile) + " --headless --convert-to xlsx --outdir " +
      shellQuote((dir / "xlsx").string()) + " " + shellQuote(file.string()));
  ASSERT_EQ(converted.exitCode, 0) << converted.output;
  qvorn::testing::CommandResult checked =
      qvorn::testing::runPython(dir, kCheckScript, {file.string(), (dir / "xlsx" / "model.xlsx").string()});
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
  EXPECT_NE(checked.output.find("all seen"), std::string::npos) << checked.output;
}

}  // namespace
}  // namespace qvorn::biff::testing
