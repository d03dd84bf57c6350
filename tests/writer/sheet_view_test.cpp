// The sheet tabs and selections in the BIFF8 file: BOUNDSHEET states, WINDOW1's tab
// fields, WINDOW2's selected flag, SELECTION per pane and SHEETEXT; mended where the
// model holds a state no program opens.

#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

using SheetViewWriterTest = WriterTest;

constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kWindow1 = 0x003D;
constexpr std::uint16_t kWindow2 = 0x023E;
constexpr std::uint16_t kSelection = 0x001D;
constexpr std::uint16_t kSheetExt = 0x0862;

std::vector<std::uint8_t> statesOf(const WrittenFile& file) {
  std::vector<std::uint8_t> states;
  for (const Record& r : withId(file.globals(), kBoundSheet)) states.push_back(r.u8(4));
  return states;
}

TEST_F(SheetViewWriterTest, TabsAsTheModelHoldsThemOrMended) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> visible;
    std::int32_t active, first;
    std::vector<std::uint8_t> states;
    std::uint16_t activeWritten, firstWritten;
  };
  const Case cases[] = {
      {"as held", {-1, 0, 2, -1}, 3, 1, {0, 1, 2, 0}, 3, 1},
      {"a hidden active sheet gives way to the next visible one", {-1, 0, 2, -1}, 1, 0, {0, 1, 2, 0}, 3, 0},
      {"else to the one before it", {-1, -1, 0, 2}, 3, 0, {0, 0, 1, 2}, 1, 0},
      {"every sheet hidden: the first is shown", {0, 2, 0, 2}, 2, 0, {0, 2, 1, 2}, 0, 0},
      {"an active sheet past the last: the last", {-1, -1, -1, -1}, 9, 0, {0, 0, 0, 0}, 3, 0},
      {"a first tab after the active one: the active one", {-1, -1, -1, -1}, 1, 3, {0, 0, 0, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    book.Worksheets.clear();
    for (std::int32_t v : c.visible) addSheet("S" + std::to_string(book.Worksheets.size())).Visible = v;
    book.WorkbookWindow.SelectedWorksheet = c.active;
    book.WorkbookWindow.FirstSheet = c.first;
    WrittenFile file = write();
    EXPECT_EQ(statesOf(file), c.states);
    Record window1 = single(file.globals(), kWindow1);
    EXPECT_EQ(window1.u16(10), c.activeWritten);
    EXPECT_EQ(window1.u16(12), c.firstWritten);
    EXPECT_EQ(window1.u16(14), 1);
    for (std::size_t i = 0; i < c.visible.size(); ++i) {
      bool selected = (single(file.sheet(i), kWindow2).u16(0) & 0x0200) != 0;
      EXPECT_EQ(selected, i == c.activeWritten) << i;
    }
    // The model keeps what it held: only the file is mended.
    EXPECT_EQ(book.WorkbookWindow.SelectedWorksheet, c.active);
  }
}

TEST_F(SheetViewWriterTest, GroupedTabsAreSelectedUnlessHidden) {
  for (int i = 0; i < 4; ++i) addSheet().WorksheetWindow.TabSelected = 1;
  book.Worksheets.at(2).Visible = model::xlSheetHidden;
  book.WorkbookWindow.SelectedWorksheet = 1;
  WrittenFile file = write();
  EXPECT_EQ(single(file.globals(), kWindow1).u16(14), 3);
  std::vector<bool> selected;
  for (std::size_t i = 0; i < 4; ++i) selected.push_back((single(file.sheet(i), kWindow2).u16(0) & 0x0200) != 0);
  EXPECT_EQ(selected, (std::vector<bool>{true, true, false, true}));
}

TEST_F(SheetViewWriterTest, SelectionOfEachPaneShown) {
  model::CWorksheet& plain = addSheet("Plain");
  model::CWorksheet& frozen = addSheet("Frozen");
  model::CWorksheetWindow& p = plain.WorksheetWindow;
  p.setSelectedRanges({{1, 3, 1, 2}, {7, 7, 4, 4}});
  p.setActiveCell(7, 4);
  model::CWorksheetWindow& f = frozen.WorksheetWindow;
  f.Pane.Type = model::xlPaneFrozen;
  f.Pane.FrozenRows = 2;  // rows only: panes 3 and 2 are shown
  f.Pane.ActivePaneID = 2;
  f.setActiveCell(5, 1);
  model::CSelection hiddenPane;
  hiddenPane.Pane = 1;  // not shown with rows frozen alone: not written
  f.Selections.push_back(hiddenPane);
  WrittenFile file = write();
  EXPECT_EQ(single(file.sheet(0), kSelection).body,
            (Bytes{3, 7, 0, 4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 2, 7, 0, 7, 0, 4, 4}));
  Records selections = withId(file.sheet(1), kSelection);
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(selections[0].body, (Bytes{2, 5, 0, 1, 0, 0, 0, 1, 0, 5, 0, 5, 0, 1, 1}));
}

TEST_F(SheetViewWriterTest, ASelectionOfMoreRangesThanARecordHoldsIsCut) {
  model::CSelection many;
  for (std::int32_t i = 0; i < 3000; ++i) many.Ranges.push_back({i, i, i % 256, i % 256});
  many.ActiveRange = 2000;  // past the ranges written: the first holds the active cell
  addSheet().WorksheetWindow.Selections.push_back(many);
  Record r = single(write().sheet(0), kSelection);
  std::size_t count = r.u16(7);
  EXPECT_EQ(r.body.size(), 9 + 6 * count);
  EXPECT_LE(r.body.size(), 8224u);
  EXPECT_GT(count, 1000u);
  EXPECT_EQ(r.u16(5), 0);
}

TEST_F(SheetViewWriterTest, SheetExtOnlyForAColouredTab) {
  addSheet("Plain");
  addSheet("Red").Tab.ColorIndex = 10;
  WrittenFile file = write();
  EXPECT_TRUE(withId(file.sheet(0), kSheetExt).empty());
  Record r = single(file.sheet(1), kSheetExt);
  ASSERT_EQ(r.body.size(), 0x28u);
  EXPECT_EQ(r.u16(0), kSheetExt);
  EXPECT_EQ(r.u32(12), 0x28u);
  EXPECT_EQ(r.u32(16) & 0x7F, 10u);
  EXPECT_EQ(r.u32(24), 1u);  // an indexed colour
  EXPECT_EQ(r.u32(28), 10u);
  // Just before EOF, after the sheet's other records.
  EXPECT_EQ(file.sheet(1).at(file.sheet(1).size() - 2).id, kSheetExt);
}

}  // namespace
}  // namespace qvorn::biff::testing
