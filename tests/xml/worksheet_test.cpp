// Worksheet, Table, Column and WorksheetOptions; the used range a write recomputes.

#include "model/table_layout.h"
#include "xml_fixture.h"

namespace qvorn::testing {
namespace {

using XmlWorksheetTest = XmlTest;

constexpr std::string_view kDefaultOptions =
    "<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\"><Selected/>"
    "<ProtectObjects>FALSE</ProtectObjects><ProtectScenarios>FALSE</ProtectScenarios></WorksheetOptions>";
// A sheet other than the active one: its tab is not selected (grouped).
constexpr std::string_view kOtherSheetOptions =
    "<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">"
    "<ProtectObjects>FALSE</ProtectObjects><ProtectScenarios>FALSE</ProtectScenarios></WorksheetOptions>";

TEST_F(XmlWorksheetTest, EmptySheetsInCollectionOrder) {
  addSheet(text::utf16ToAnsi(u"表 \"1\" & <2>"));
  addSheet("Second");
  std::string text = document();
  const std::string first = "<Worksheet ss:Name=\"表 &quot;1&quot; &amp; &lt;2&gt;\"><Table x:FullColumns=\"1\" "
                            "x:FullRows=\"1\"/>" + std::string(kDefaultOptions) + "</Worksheet>";
  const std::string second = "<Worksheet ss:Name=\"Second\"><Table x:FullColumns=\"1\" x:FullRows=\"1\"/>" +
                             std::string(kOtherSheetOptions) + "</Worksheet>";
  EXPECT_TRUE(text.ends_with("</Styles>" + first + second + "</Workbook>\n")) << text.substr(text.find("</Styles>"));
}

TEST_F(XmlWorksheetTest, WritingRecomputesTheUsedRange) {
  model::CWorksheet& sheet = addSheet();
  addCell(sheet, 4, 7, model::xlCellTypeBlank);
  addCell(sheet, 9, 2, model::xlCellTypeBlank);
  document();
  EXPECT_EQ((std::vector<int>{sheet.UsedFirstRow, sheet.UsedLastRow, sheet.UsedFirstCol, sheet.UsedLastCol}),
            (std::vector<int>{4, 9, 2, 7}));
}

model::CColumnFormat columnFormat(std::int32_t first, std::int32_t last, double width, std::int32_t hidden = 0) {
  model::CColumnFormat format;
  format.FirstCol = first, format.LastCol = last, format.Width = width, format.Hidden = hidden;
  return format;
}

TEST_F(XmlWorksheetTest, ColumnsInPointsFromTheDisplayMetrics) {
  model::CWorksheet& sheet = addSheet();
  sheet.ColumnFormats.append(columnFormat(0, 0, 10));
  sheet.ColumnFormats.append(columnFormat(2, 4, 2.5, 1));
  EXPECT_EQ(part("Table"),
            "<Table x:FullColumns=\"1\" x:FullRows=\"1\">"
            "<Column ss:Index=\"1\" ss:AutoFitWidth=\"0\" ss:Width=\"60\"/>"
            "<Column ss:Index=\"3\" ss:Hidden=\"1\" ss:AutoFitWidth=\"0\" ss:Width=\"15\" ss:Span=\"2\"/></Table>");
  environment.digitWidth = 7;
  environment.pixelsPerInch = 120;
  EXPECT_EQ(elementIn(part("Table"), "Column"), "<Column ss:Index=\"1\" ss:AutoFitWidth=\"0\" ss:Width=\"42\"/>");
}

// Unsorted and overlapping column formats: every column goes to the first format in
// collection order that covers it, and the runs come out ascending and disjoint.
TEST_F(XmlWorksheetTest, ColumnRunsAreOrderedAndDisjoint) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::int32_t, std::int32_t>> formats;  // FirstCol, LastCol in collection order
    std::vector<std::tuple<int, int, int>> runs;                 // first, last, position of the format
  };
  const Case cases[] = {
      {"sorted and apart", {{0, 1}, {3, 3}}, {{0, 1, 0}, {3, 3, 1}}},
      {"unsorted", {{5, 6}, {0, 2}}, {{0, 2, 1}, {5, 6, 0}}},
      {"the same first column", {{2, 4}, {2, 9}}, {{2, 4, 0}, {5, 9, 1}}},
      {"a later format overlaps the start", {{3, 6}, {0, 4}}, {{0, 2, 1}, {3, 6, 0}}},
      {"a later format spans an earlier one", {{4, 5}, {0, 9}}, {{0, 3, 1}, {4, 5, 0}, {6, 9, 1}}},
      {"fills the gaps between two", {{1, 1}, {3, 3}, {0, 4}}, {{0, 0, 2}, {1, 1, 0}, {2, 2, 2}, {3, 3, 1}, {4, 4, 2}}},
      {"wholly covered", {{0, 9}, {2, 3}}, {{0, 9, 0}}},
      {"empty run", {{5, 3}, {1, 1}}, {{1, 1, 1}}},
      {"16-bit columns", {{65536 + 2, 65535}, {70000, 3}}, {{2, 65535, 0}}},
  };
  for (const Case& c : cases) {
    model::CColumnFormats formats;
    for (auto [first, last] : c.formats) formats.append(columnFormat(first, last, 1));
    std::vector<std::tuple<int, int, int>> runs;
    for (const model::ColumnRun& run : model::columnRuns(formats)) {
      int position = 0;
      while (&formats.at(static_cast<std::size_t>(position)) != run.format) ++position;
      runs.emplace_back(run.first, run.last, position);
    }
    EXPECT_EQ(runs, c.runs) << c.what;
  }
}

TEST_F(XmlWorksheetTest, WorksheetOptions) {
  struct Case {
    const char* what;
    void (*change)(model::CWorksheet&);
    std::string children;  // between the xmlns attribute and ProtectObjects
  };
  const Case cases[] = {
      {"defaults", [](model::CWorksheet&) {}, "<Selected/>"},
      {"transitions", [](model::CWorksheet& s) { s.TransitionExpEval = 1, s.TransitionFormEntry = 1; },
       "<TransitionExpressionEvaluation/><TransitionFormulaEntry/><Selected/>"},
      {"display flags",
       [](model::CWorksheet& s) {
         auto& w = s.WorksheetWindow;
         w.DisplayFormulas = 1, w.DisplayGridlines = 0, w.DisplayZeros = 0, w.DisplayHeadings = 0, w.DisplayOutline = 0;
       },
       "<Selected/><DisplayFormulas/><DoNotDisplayGridlines/><DoNotDisplayZeros/><DoNotDisplayHeadings/>"
       "<DoNotDisplayOutline/>"},
      {"stored numbers",
       [](model::CWorksheet& s) {
         s.WorksheetWindow.GridlineColorIndex = 10, s.WorksheetWindow.ScrollRow = 65536 + 12;
         s.WorksheetWindow.ScrollColumn = 3;
       },
       "<Selected/><GridlineColorIndex>10</GridlineColorIndex><TopRowVisible>12</TopRowVisible>"
       "<LeftColumnVisible>3</LeftColumnVisible>"},
      {"gridline colour index 64 in 16 bits", [](model::CWorksheet& s) { s.WorksheetWindow.GridlineColorIndex = 65536 + 64; },
       "<Selected/>"},
  };
  for (const Case& c : cases) {
    workbook.Worksheets.clear();
    c.change(addSheet());
    EXPECT_EQ(part("WorksheetOptions"), "<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">" +
                                            c.children +
                                            "<ProtectObjects>FALSE</ProtectObjects><ProtectScenarios>FALSE"
                                            "</ProtectScenarios></WorksheetOptions>")
        << c.what;
  }
  // Every sheet is marked selected, whichever the workbook window selects.
  addSheet("Other");
  workbook.WorkbookWindow.SelectedWorksheet = 1;
  std::string text = document();
  EXPECT_NE(text.find("<Worksheet ss:Name=\"Other\"><Table x:FullColumns=\"1\" x:FullRows=\"1\"/><WorksheetOptions "
                      "xmlns=\"urn:schemas-microsoft-com:office:excel\"><Selected/>"),
            std::string::npos);
}

}  // namespace
}  // namespace qvorn::testing
