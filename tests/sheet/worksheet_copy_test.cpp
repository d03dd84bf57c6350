// A worksheet owns one of each sheet object and Worksheets.Add copies them all, the
// pane and the comments' object ids included, but not the cells. The workbook window
// belongs to the workbook and survives ResetContent.

#include <gtest/gtest.h>

#include "automation_helpers.h"
#include "control/qvorn_ctrl.h"
#include "model/cells.h"
#include "sheet_test_support.h"

namespace qvorn::model {
namespace {

using namespace automation;
using namespace qvorn::testing;

// Every sheet object of `sheet` away from its defaults, and one cell.
void fillEverySubObject(CWorksheet& sheet) {
  sheet.OutlineSettings = {.AutomaticStyles = 1, .SummaryRow = xlOutlineAbove, .SummaryColumn = xlOutlineLeft,
                           .RowOutlinesWidth = 29, .ColumnOutlinesHeight = 17, .VisibleRowLevels = 2,
                           .VisibleColumnLevels = 1};
  sheet.HPageBreaks.append({.Row = 20, .Key = "h", .FirstCol = 1, .LastCol = 9});
  sheet.VPageBreaks.append({.Col = 5, .Key = "v", .FirstRow = 2, .LastRow = 99});
  CPageSetup& setup = sheet.PageSetup;
  setup.PageSize = 8;
  setup.PrintOrientation = xlLandscape;
  setup.ScalingFactor = 85;
  setup.PrintCopies = 3;
  setup.LeftMargin = 54;
  setup.setHeaderText("&LLeft&CCentre&RRight");
  setup.setFooterText("&CPage &P");
  setup.PrintErrors = 2;
  setup.PrintGridlines = 1;
  setup.AutoPageNumber = 0;
  sheet.ColumnFormats.append({});
  sheet.ColumnFormats.at(0).Key = "column";
  sheet.RowFormats.append({});
  sheet.RowFormats.at(0).Key = "row";
  CComment comment = CComment::fromDrawingObject(12, "read from a file");
  comment.Row = 4;
  comment.Col = 1;
  sheet.Comments.append(comment);
  CWorksheetWindow& window = sheet.WorksheetWindow;
  window.DisplayGridlines = 0;
  window.View = xlPageBreakPreview;
  window.ScrollRow = 40;
  window.GridlineColorIndex = 10;
  window.NormalViewZoom = 85;
  window.Pane = {.Type = xlPaneFrozen, .ActivePaneID = 2, .FrozenRows = 1, .FrozenColumns = 2,
                 .SplitHorizontalY = 0, .SplitVerticalX = 0, .ScrollRow = 1, .ScrollColumn = 2};
  sheet.MergedCells.append({.Key = "m", .FirstRow = 0, .FirstCol = 0, .LastRow = 1, .LastCol = 2});
  sheet.Hyperlinks.append({.Type = xlHyperlinkURL, .FirstRow = 3, .FirstCol = 3, .LastRow = 3, .LastCol = 3,
                           .Address = "http://example.com/", .SubAddress = "", .TargetFrame = "_blank",
                           .TextToDisplay = "example", .ScreenTip = "tip"});
}

template <class C>
bool sameElements(const C& a, const C& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a.at(i) == b.at(i))) return false;
  }
  return true;
}

// Compares every sheet object of two worksheets; the cells are not among them.
void expectSameSubObjects(const CWorksheet& a, const CWorksheet& b, bool same) {
  EXPECT_EQ(a.OutlineSettings == b.OutlineSettings, same);
  EXPECT_EQ(sameElements(a.HPageBreaks, b.HPageBreaks), same);
  EXPECT_EQ(sameElements(a.VPageBreaks, b.VPageBreaks), same);
  EXPECT_EQ(a.PageSetup == b.PageSetup, same);
  EXPECT_EQ(sameElements(a.ColumnFormats, b.ColumnFormats), same);
  EXPECT_EQ(sameElements(a.RowFormats, b.RowFormats), same);
  EXPECT_EQ(sameElements(a.Comments, b.Comments), same);
  EXPECT_EQ(a.WorksheetWindow == b.WorksheetWindow, same);
  EXPECT_EQ(a.WorksheetWindow.Pane == b.WorksheetWindow.Pane, same);
  EXPECT_EQ(sameElements(a.MergedCells, b.MergedCells), same);
  EXPECT_EQ(sameElements(a.Hyperlinks, b.Hyperlinks), same);
}

class WorksheetCopyTest : public ::testing::Test {
 protected:
  std::shared_ptr<CQvornCtrl> control = std::make_shared<CQvornCtrl>();
  Variant ctrl = automation::dispatchOf(control);
  CWorksheets& sheets = control->workbook.Worksheets;
};

TEST_F(WorksheetCopyTest, AddCopiesEverySubObjectButTheCells) {
  sheets.resize(1);
  CWorksheet& original = sheets.at(0);
  fillEverySubObject(original);
  CCell cell;
  cell.Row = 2;
  cell.Col = 3;
  original.Cells.store.insert(cell);
  expectSameSubObjects(original, CWorksheet{}, false);  // every one was filled

  Variant collection = get(ctrl, "Worksheets");
  ASSERT_EQ(get(collection, "Add", {get(collection, "Item", {i4(0)})}), i4(1));
  const CWorksheet& copy = sheets.at(1);
  expectSameSubObjects(copy, original, true);
  EXPECT_EQ(copy.Comments.at(0).ObjectId, 12);
  EXPECT_FALSE(copy.Cells.store.contains(2, 3));
  EXPECT_TRUE(isNull(get(get(get(collection, "Item", {i4(1)}), "Cells"), "Item", {i4(2), i4(3)})));
  EXPECT_FALSE(isNull(get(get(get(collection, "Item", {i4(0)}), "Cells"), "Item", {i4(2), i4(3)})));

  // The copy is independent: changes through the original's objects leave it alone.
  Variant pane = get(get(get(collection, "Item", {i4(0)}), "WorksheetWindow"), "Pane");
  put(pane, "FrozenRows", i4(9));
  call(get(get(collection, "Item", {i4(0)}), "MergedCells"), "Clear");
  EXPECT_EQ(copy.WorksheetWindow.Pane.FrozenRows, 1);
  EXPECT_EQ(copy.MergedCells.size(), 1u);
}

TEST_F(WorksheetCopyTest, SubObjectsAreTheWorksheetsOwn) {
  sheets.resize(1);
  Variant sheet = get(get(ctrl, "Worksheets"), "Item", {i4(0)});
  const struct {
    const char* property;
    const void* member;
  } owned[] = {
      {"OutlineSettings", &sheets.at(0).OutlineSettings}, {"HPageBreaks", &sheets.at(0).HPageBreaks},
      {"VPageBreaks", &sheets.at(0).VPageBreaks},         {"PageSetup", &sheets.at(0).PageSetup},
      {"Comments", &sheets.at(0).Comments},               {"WorksheetWindow", &sheets.at(0).WorksheetWindow},
      {"MergedCells", &sheets.at(0).MergedCells},         {"Hyperlinks", &sheets.at(0).Hyperlinks},
  };
  for (const auto& o : owned) {
    EXPECT_EQ(dispatchOf(get(sheet, o.property)).identity(), o.member) << o.property;
  }
  put(get(sheet, "PageSetup"), "PrintOrientation", i4(0));
  EXPECT_EQ(sheets.at(0).PageSetup.PrintOrientation, xlLandscape);
}

TEST_F(WorksheetCopyTest, WorkbookWindowSurvivesResetContent) {
  Variant window = get(ctrl, "WorkbookWindow");
  EXPECT_EQ(dispatchOf(window).identity(), &control->workbook.WorkbookWindow);
  ASSERT_EQ(put(window, "Width", i4(800)), S_OK);
  ASSERT_EQ(put(window, "DisplayWorkbookTabs", Variant::boolean(false)), S_OK);
  call(ctrl, "ResetContent");
  EXPECT_EQ(get(window, "Width"), i4(800));
  EXPECT_EQ(get(window, "DisplayWorkbookTabs"), Variant::boolean(false));
}

}  // namespace
}  // namespace qvorn::model
