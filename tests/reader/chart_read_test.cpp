// Chart substreams: a chart sheet built record by record is read into the model (groups,
// series with references and caches, formats, axes, legend, title), written again as
// BIFF8 from the model and as a DrawingML part; damaged substreams end cleanly.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../cfb/test_tools.h"
#include "formula/cell_formula.h"
#include "platform/zip/zip_archive.h"
#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

// An absolute area reference ($B$1:$B$3 style): ptgArea with no relative flags.
Body area(std::uint16_t firstRow, std::uint16_t lastRow, std::uint16_t col) {
  return Body().u8(0x25).u16(firstRow).u16(lastRow).u16(col).u16(col);
}

Body ai(std::uint8_t what, const Body& tokens) {
  Body b;
  b.u8(what).u8(tokens.bytes.empty() ? 1 : 2).u16(0).u16(0).u16(static_cast<std::uint16_t>(tokens.bytes.size()));
  b.bytes.insert(b.bytes.end(), tokens.bytes.begin(), tokens.bytes.end());
  return b;
}

Body seriesText(const std::string& text) {
  return Body().u16(0).u8(static_cast<std::uint8_t>(text.size())).u8(0).raw(text);
}

Body zeros(std::size_t n) {
  Body b;
  b.bytes.resize(n);
  return b;
}

constexpr std::uint16_t kBegin = 0x1033, kEnd = 0x1034;

// A stacked horizontal bar chart of one named series over B1:B3 with categories A1:A3,
// red lines and green fill, value labels, a value axis of 0..100 with gridlines, a legend
// at the bottom, the title "Sales by region" and cached values.
void addChartRecords(WorkbookBuilder& b) {
  b.add(0x1001, Body().u16(0)).add(0x1002, zeros(16)).add(kBegin);
  b.add(0x1003, Body().u16(3).u16(1).u16(3).u16(3).u16(1).u16(0)).add(kBegin);
  b.add(0x1051, ai(0, {})).add(0x100D, seriesText("Sales"));
  b.add(0x1051, ai(1, area(0, 2, 1))).add(0x1051, ai(2, area(0, 2, 0))).add(0x1051, ai(3, {}));
  b.add(0x1006, Body().u16(0xFFFF).u16(0).u16(0).u16(0)).add(kBegin);
  b.add(0x1007, Body().u8(0xFF).u8(0).u8(0).u8(0).u16(0).u16(1).u16(0).u16(0));
  b.add(0x100A, Body().u8(0).u8(0xFF).u8(0).u8(0).u32(0).u16(1).u16(0).u16(0).u16(0));
  b.add(0x100C, Body().u16(1)).add(kEnd);
  b.add(0x1045, Body().u16(0)).add(kEnd);
  b.add(0x1041, Body().u16(0).u32(0).u32(0).u32(0).u32(0)).add(kBegin);
  b.add(0x101D, Body().u16(0).u32(0).u32(0).u32(0).u32(0)).add(kBegin);
  b.add(0x1020, Body().u16(1).u16(1).u16(1).u16(1)).add(kEnd);
  b.add(0x101D, Body().u16(1).u32(0).u32(0).u32(0).u32(0)).add(kBegin);
  b.add(0x101F, Body().f64(0).f64(100).f64(10).f64(0).f64(0).u16(0x0018));
  b.add(0x101E, Body().u8(1).u8(0).u8(3).u8(1).u32(0).u32(0).u32(0).u32(0).u32(0).u16(0).u16(0).u16(0));
  b.add(0x1021, Body().u16(1)).add(0x1007, Body().u32(0).u16(0).u16(0).u16(1).u16(0));
  b.add(0x104E, Body().u16(10)).add(kEnd);
  b.add(0x1014, zeros(16).u16(0).u16(0)).add(kBegin);
  b.add(0x1017, Body().u16(100).u16(50).u16(0x0003));
  b.add(0x1015, zeros(16).u8(0).u8(1).u16(0)).add(kBegin).add(kEnd);
  b.add(kEnd).add(kEnd);
  b.add(0x1025, zeros(24).u16(0).u16(0).u16(0).u16(0)).add(kBegin);
  b.add(0x100D, seriesText("Sales by region")).add(0x1027, Body().u16(1).u16(0).u16(0)).add(kEnd);
  b.add(kEnd);
  b.add(0x1065, Body().u16(2)).add(0x0204, Body().u16(0).u16(0).u16(15).u16(5).u8(0).raw("North"));
  b.add(0x1065, Body().u16(1)).add(0x0203, Body().u16(1).u16(0).u16(15).f64(6.5));
  b.add(0x0203, Body().u16(0).u16(0).u16(15).f64(5.5));
}

WorkbookBuilder chartSheetBook(bool withEof = true) {
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).boundSheet(u"Data").boundSheet(u"Chart").eof();
  b.bof(0x0010).number(0, 1, 5.5).number(1, 1, 6.5).eof();
  b.bof(0x0020);
  addChartRecords(b);
  if (withEof) b.eof();
  return b;
}

void expectTheBuiltChart(const CWorkbook& book, const model::CChart& chart) {
  ASSERT_EQ(chart.groups.size(), 1u);
  const model::CChartGroup& g = chart.groups[0];
  EXPECT_EQ(g.type, model::ChartType::Bar);
  EXPECT_TRUE(g.horizontal);
  EXPECT_EQ(g.grouping, model::ChartGrouping::Stacked);
  EXPECT_EQ(g.gapWidth, 50);
  ASSERT_EQ(chart.series.size(), 1u);
  const model::CChartSeries& s = chart.series[0];
  EXPECT_EQ(s.name.text, "Sales");
  EXPECT_EQ(formula::chartFormula(book, s.values), "=$B$1:$B$3");
  EXPECT_EQ(formula::chartFormula(book, s.categories), "=$A$1:$A$3");
  EXPECT_TRUE(s.textCategories);
  ASSERT_EQ(s.valueCache.size(), 2u);
  EXPECT_EQ(s.valueCache[0].index, 0);  // in point order, whatever the records' order
  EXPECT_EQ(s.valueCache[0].number, 5.5);
  ASSERT_EQ(s.categoryCache.size(), 1u);
  EXPECT_EQ(s.categoryCache[0].text, "North");
  EXPECT_FALSE(s.format.lineColor.automatic);
  EXPECT_EQ(s.format.lineColor.rgb, 0xFF0000u);
  EXPECT_EQ(s.format.fillColor.rgb, 0x00FF00u);
  EXPECT_TRUE(s.labels.value);
  ASSERT_EQ(chart.axes.size(), 2u);
  const model::CChartAxis& values = chart.axes[1];
  EXPECT_EQ(values.kind, model::ChartAxisKind::Value);
  EXPECT_FALSE(values.autoMin);
  EXPECT_FALSE(values.autoMax);
  EXPECT_EQ(values.max, 100);
  EXPECT_TRUE(values.majorGridlines);
  EXPECT_EQ(values.numberFormat, 10);
  EXPECT_EQ(values.majorTick, 1);
  EXPECT_TRUE(chart.legend.present);
  EXPECT_EQ(chart.legend.position, 0);
  EXPECT_TRUE(chart.title.present);
  EXPECT_EQ(chart.title.text, "Sales by region");
}

TEST(ChartRead, AChartSheetsRecordsBecomeItsChart) {
  ReadBack r = readBuilt(chartSheetBook());
  ASSERT_EQ(r.workbook().Worksheets.size(), 2u);
  model::CWorksheet& sheet = r.sheet(1);
  EXPECT_EQ(sheet.SheetType, 2);
  EXPECT_EQ(sheet.Cells.store.cellCount(), 0u);  // the cached values are the chart's
  ASSERT_EQ(sheet.Charts.size(), 1u);
  expectTheBuiltChart(r.workbook(), sheet.Charts[0]);
  EXPECT_GT(sheet.Charts[0].records.size(), 50u);
}

TEST(ChartRead, AnEmbeddedChartIsTheSheetsAndTheSheetGoesOn) {
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).boundSheet(u"Data").eof();
  b.bof(0x0010).number(0, 1, 5.5).bof(0x0020);
  addChartRecords(b);
  b.eof().number(5, 0, 2).eof();
  ReadBack r = readBuilt(b);
  ASSERT_EQ(r.workbook().Worksheets.size(), 1u);
  ASSERT_EQ(r.sheet(0).Charts.size(), 1u);
  expectTheBuiltChart(r.workbook(), r.sheet(0).Charts[0]);
  EXPECT_TRUE(r.sheet(0).Cells.store.contains(5, 0));
  EXPECT_FALSE(r.sheet(0).Cells.store.contains(1, 0));  // a cached value, not a cell
}

// A BIFF8 copy made from the model (the records set aside) reads back as the same chart.
TEST(ChartRead, AChartMadeFromTheModelReadsBackTheSame) {
  ReadBack r = readBuilt(chartSheetBook());
  model::CChart read = r.sheet(1).Charts[0];
  r.sheet(1).Charts[0].records.clear();
  std::filesystem::path copy = qvorn::testing::scratchDir() / "made.xls";
  ASSERT_TRUE(r.control->Write(automation::Variant::bstr(text::utf8ToUtf16(copy.string()))));
  ReadBack again = readFile(copy);
  ASSERT_EQ(again.workbook().Worksheets.size(), 2u);
  ASSERT_EQ(again.sheet(1).Charts.size(), 1u);
  model::CChart back = again.sheet(1).Charts[0];
  expectTheBuiltChart(again.workbook(), back);
  read.records.clear();
  back.records.clear();
  EXPECT_EQ(back.series, read.series);
  EXPECT_EQ(back.groups, read.groups);
  EXPECT_EQ(back.title, read.title);
  EXPECT_EQ(back.legend, read.legend);
}

std::string packagePart(const std::filesystem::path& package, const std::string& name) {
  std::ifstream in(package, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  zip::ZipArchive archive(bytes);
  const zip::ZipEntry* entry = archive.find(name);
  return entry ? archive.readAll(*entry) : std::string();
}

TEST(ChartRead, TheChartSheetsPackagePartsHoldItsChart) {
  ReadBack r = readBuilt(chartSheetBook());
  std::filesystem::path package = qvorn::testing::scratchDir() / "chart.xlsx";
  ASSERT_TRUE(r.control->WriteXLSX(automation::Variant::bstr(text::utf8ToUtf16(package.string()))));
  EXPECT_NE(packagePart(package, "xl/chartsheets/sheet2.xml").find("<drawing r:id=\"rId1\"/>"), std::string::npos);
  EXPECT_NE(packagePart(package, "xl/drawings/chartsheet2.xml").find("xdr:absoluteAnchor"), std::string::npos);
  std::string chart = packagePart(package, "xl/charts/chartsheet2.xml");
  // The built references name no sheet, and a chart sheet has no cells: the caches stand alone.
  for (const char* part : {"<c:barChart><c:barDir val=\"bar\"/><c:grouping val=\"stacked\"/>", "<c:v>Sales</c:v>",
                           "<c:numLit>", "<c:strLit>", "<c:pt idx=\"1\"><c:v>6.5</c:v>",
                           "<c:pt idx=\"0\"><c:v>North</c:v>", "<a:srgbClr val=\"00FF00\"/>", "<c:showVal val=\"1\"/>",
                           "<c:max val=\"100\"/>", "<c:majorGridlines/>", "<c:legendPos val=\"b\"/>",
                           "<a:t>Sales by region</a:t>", "<c:overlap val=\"100\"/>"}) {
    EXPECT_NE(chart.find(part), std::string::npos) << part << "\n" << chart;
  }
  std::string types = packagePart(package, "[Content_Types].xml");
  EXPECT_NE(types.find("/xl/charts/chartsheet2.xml"), std::string::npos);
  EXPECT_NE(packagePart(package, "xl/workbook.xml").find("name=\"Chart\""), std::string::npos);
}

// Damaged substreams keep what was read and leave the rest of the file as it was.
TEST(ChartRead, DamagedSubstreamsEndTheChartCleanly) {
  {
    // The stream ends inside the chart sheet: no EOF.
    ReadBack r = readBuilt(chartSheetBook(false));
    ASSERT_EQ(r.workbook().Worksheets.size(), 2u);
    ASSERT_EQ(r.sheet(1).Charts.size(), 1u);
    expectTheBuiltChart(r.workbook(), r.sheet(1).Charts[0]);
  }
  {
    // An embedded chart cut short by the next sheet's BOF: that sheet is still read.
    WorkbookBuilder b(kBiff8);
    b.bof(0x0005).boundSheet(u"A").boundSheet(u"B").eof();
    b.bof(0x0010).bof(0x0020).add(0x1002, zeros(16)).add(kBegin).add(0x1003, zeros(12)).add(kBegin);
    b.bof(0x0010).number(3, 3, 1).eof();
    ReadBack r = readBuilt(b);
    ASSERT_EQ(r.workbook().Worksheets.size(), 2u);
    EXPECT_EQ(r.sheet(0).Charts.size(), 1u);
    EXPECT_TRUE(r.sheet(1).Cells.store.contains(3, 3));
  }
  {
    // References whose tokens do not decode, unbalanced blocks, a cache value of a series
    // that is not there, records cut short: the chart is kept and written without them.
    WorkbookBuilder b(kBiff8);
    b.bof(0x0005).boundSheet(u"Chart").eof();
    b.bof(0x0020).add(0x1002, zeros(3)).add(kEnd).add(kEnd);
    b.add(0x1003, zeros(2)).add(kBegin).add(0x1051, Body().u8(1).u8(2).u16(0).u16(0).u16(200).u8(0xFF).u8(0x3B));
    b.add(0x1006, zeros(1)).add(kBegin).add(0x1007, zeros(1)).add(0x1009, zeros(3));
    b.add(0x1065, Body().u16(1)).add(0x0203, Body().u16(0).u16(9).u16(15).f64(1)).add(0x1017, zeros(1));
    b.eof();
    ReadBack r = readBuilt(b);
    ASSERT_EQ(r.sheet(0).Charts.size(), 1u);
    const model::CChart& chart = r.sheet(0).Charts[0];
    ASSERT_EQ(chart.series.size(), 1u);
    EXPECT_TRUE(formula::isUndecoded(formula::chartFormula(r.workbook(), chart.series[0].values)));
    std::filesystem::path folder = qvorn::testing::scratchDir();
    EXPECT_TRUE(r.control->WriteXLSX(automation::Variant::bstr(text::utf8ToUtf16((folder / "bad.xlsx").string()))));
    EXPECT_TRUE(r.control->Write(automation::Variant::bstr(text::utf8ToUtf16((folder / "bad.xls").string()))));
    EXPECT_EQ(readFile(folder / "bad.xls").sheet(0).Charts.size(), 1u);
  }
}

}  // namespace
}  // namespace qvorn::biff::testing
