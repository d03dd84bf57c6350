// A window's selection through its active pane, the selection text, and the sheet tabs
// the writers show.

#include <gtest/gtest.h>

#include "model/workbook_view.h"
#include "model/worksheet_selection.h"
#include "model/worksheet_window.h"

namespace qvorn::model {
namespace {

TEST(SelectionText, ReadAndWritten) {
  struct Case {
    const char* text;
    const char* written;  // null: refused
  };
  const Case cases[] = {
      {"A1", "A1"},
      {"b3:c4", "B3:C4"},
      {"$A$1:$B$2, D4 ,IV65536", "A1:B2,D4,IV65536"},
      {"C4:A1", "A1:C4"},
      {"A1:A1", "A1"},
      {"", nullptr},
      {"A0", nullptr},
      {"IW1", nullptr},
      {"A65537", nullptr},
      {"A1:", nullptr},
      {"A1,,B2", nullptr},
      {"1A", nullptr},
      {"A1B", nullptr},
      {"AAAAA1", nullptr},
      {"A99999999999", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto ranges = parseSelectionText(c.text);
    if (!c.written) {
      EXPECT_FALSE(ranges.has_value());
      continue;
    }
    ASSERT_TRUE(ranges.has_value());
    EXPECT_EQ(selectionText(*ranges), c.written);
  }
  EXPECT_EQ(selectionText({{0, 0, 255, 255}, {65535, 65535, 26, 27}}), "IV1,AA65536:AB65536");
}

TEST(WindowSelection, ActiveCellAndRangesOfTheActivePane) {
  CWorksheetWindow w;
  EXPECT_EQ(w.activePane(), 3);
  EXPECT_EQ(w.activeSelection(), nullptr);
  w.setSelectedRanges({{1, 4, 1, 2}, {8, 9, 0, 0}});
  EXPECT_EQ(w.activeSelection()->ActiveRow, 1);  // A1 lies outside: the first cell
  EXPECT_EQ(w.activeSelection()->ActiveColumn, 1);
  w.setActiveCell(9, 0);  // inside the second range: the ranges stay
  EXPECT_EQ(w.activeSelection()->ActiveRange, 1);
  EXPECT_EQ(selectionText(w.activeSelection()->Ranges), "B2:C5,A9:A10");
  w.setActiveCell(20, 20);  // outside every range: the cell alone
  EXPECT_EQ(selectionText(w.activeSelection()->Ranges), "U21");

  // Frozen rows show pane 2 below pane 3; an active pane that is not shown counts as 3.
  w.Pane.Type = xlPaneFrozen;
  w.Pane.FrozenRows = 1;
  w.Pane.ActivePaneID = 2;
  EXPECT_EQ(w.activePane(), 2);
  EXPECT_EQ(w.activeSelection(), nullptr);
  w.Pane.ActivePaneID = 0;
  EXPECT_EQ(w.activePane(), 3);
  EXPECT_EQ(w.selectionsShown().size(), 1u);
}

CWorkbook books(std::initializer_list<std::int32_t> visible, std::int32_t active, std::int32_t first = 0) {
  CWorkbook book;
  for (std::int32_t v : visible) {
    CWorksheet sheet;
    sheet.Visible = v;
    book.Worksheets.append(std::move(sheet));
  }
  book.WorkbookWindow.SelectedWorksheet = active;
  book.WorkbookWindow.FirstSheet = first;
  return book;
}

TEST(SheetTabs, MendOnlyWhatNoProgramOpens) {
  struct Case {
    const char* what;
    CWorkbook book;
    std::vector<std::int32_t> visibility;
    std::size_t active, first;
    bool mended;
  };
  Case cases[] = {
      {"as held", books({-1, 0, 2}, 0, 0), {-1, 0, 2}, 0, 0, false},
      {"first tab kept", books({-1, -1, -1}, 2, 1), {-1, -1, -1}, 2, 1, false},
      {"first tab not after the active one", books({-1, -1, -1}, 1, 2), {-1, -1, -1}, 1, 1, false},
      {"hidden active: the next visible", books({-1, 0, 2, -1}, 1), {-1, 0, 2, -1}, 3, 0, true},
      {"hidden active at the end: the one before", books({-1, 0, 2}, 2), {-1, 0, 2}, 0, 0, true},
      {"all hidden: the first shown", books({0, 2}, 1), {-1, 2}, 0, 0, true},
      {"negative active", books({-1, -1}, -3), {-1, -1}, 0, 0, true},
      {"an unknown visibility is visible", books({5, 0}, 0), {-1, 0}, 0, 0, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetTabs tabs = sheetTabs(c.book);
    EXPECT_EQ(tabs.visibility, c.visibility);
    EXPECT_EQ(tabs.active, c.active);
    EXPECT_EQ(tabs.first, c.first);
    EXPECT_EQ(tabs.mended, c.mended);
    EXPECT_EQ(tabs.selectedCount, 1u);
    EXPECT_TRUE(tabs.selected[tabs.active]);
  }
  EXPECT_TRUE(sheetTabs(CWorkbook{}).visibility.empty());
}

}  // namespace
}  // namespace qvorn::model
