// The sheet tabs and the selection in SpreadsheetML: Visible, Selected, TabColorIndex and
// the one pane's selection in WorksheetOptions, ActiveSheet and FirstVisibleSheet in
// ExcelWorkbook.

#include "xml_fixture.h"

namespace qvorn::testing {
namespace {

using XmlSheetViewTest = XmlTest;

// The WorksheetOptions of every sheet, in order.
std::vector<std::string> optionsOf(const std::string& text) {
  std::vector<std::string> found;
  for (std::size_t at = text.find("<WorksheetOptions"); at != std::string::npos;
       at = text.find("<WorksheetOptions", at + 1)) {
    found.push_back(text.substr(at, text.find("</WorksheetOptions>", at) - at));
  }
  return found;
}

TEST_F(XmlSheetViewTest, TabsAndSelection) {
  addSheet("A").Visible = model::xlSheetHidden;
  addSheet("B").Tab.ColorIndex = 12;
  model::CWorksheet& frozen = addSheet("C");
  addSheet("D").Visible = model::xlSheetVeryHidden;
  model::CWorksheetWindow& w = frozen.WorksheetWindow;
  w.Pane.Type = model::xlPaneFrozen;
  w.Pane.FrozenRows = 2;
  w.Pane.ActivePaneID = 2;
  w.setSelectedRanges({{3, 5, 0, 1}, {9, 9, 2, 2}});
  w.setActiveCell(9, 2);
  workbook.WorkbookWindow.SelectedWorksheet = 2;
  workbook.WorkbookWindow.FirstSheet = 1;
  std::string text = document();
  std::vector<std::string> options = optionsOf(text);
  ASSERT_EQ(options.size(), 4u);
  const std::string head = "<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">";
  EXPECT_EQ(options[0], head + "<Visible>SheetHidden</Visible>" + "<ProtectObjects>FALSE</ProtectObjects>"
                             "<ProtectScenarios>FALSE</ProtectScenarios>");
  EXPECT_TRUE(options[1].starts_with(head + "<TabColorIndex>12</TabColorIndex><Protect")) << options[1];
  // The document has no frozen panes: the active pane's selection is the one pane's.
  EXPECT_TRUE(options[2].starts_with(head + "<Selected/><Panes><Pane><Number>3</Number><ActiveRow>9</ActiveRow>"
                                            "<ActiveCol>2</ActiveCol><RangeSelection>R4C1:R6C2,R10C3</RangeSelection>"
                                            "</Pane></Panes>"))
      << options[2];
  EXPECT_TRUE(options[3].starts_with(head + "<Visible>SheetVeryHidden</Visible><Protect")) << options[3];
  std::string book = part("ExcelWorkbook");
  EXPECT_NE(book.find("<WindowTopY>0</WindowTopY><ActiveSheet>2</ActiveSheet><FirstVisibleSheet>1</FirstVisibleSheet>"),
            std::string::npos)
      << book;
}

TEST_F(XmlSheetViewTest, EveryHiddenSheetGivesAShownFirstOne) {
  addSheet("A").Visible = model::xlSheetHidden;
  addSheet("B").Visible = model::xlSheetHidden;
  workbook.WorkbookWindow.SelectedWorksheet = 1;
  std::vector<std::string> options = optionsOf(document());
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0].find("<Visible>"), std::string::npos);
  EXPECT_NE(options[0].find("<Selected/>"), std::string::npos);
  EXPECT_NE(options[1].find("<Visible>SheetHidden</Visible>"), std::string::npos);
  EXPECT_EQ(part("ExcelWorkbook").find("ActiveSheet"), std::string::npos);
}

}  // namespace
}  // namespace qvorn::testing
