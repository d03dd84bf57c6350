// Workbook-globals records into the workbook's properties and window.

#include <gtest/gtest.h>

#include <functional>

#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

ReadBack readGlobals(Version v, const std::function<void(WorkbookBuilder&)>& records) {
  WorkbookBuilder b(v);
  b.bof(0x0005);
  records(b);
  b.eof();
  return readBuilt(b);
}

TEST(GlobalsRecords, CalculationSettings) {
  ReadBack r = readGlobals(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x000C, Body().u16(250)).add(0x000D, Body().u16(0xFFFF)).add(0x000E, Body().u16(0));
    b.add(0x000F, Body().u16(0)).add(0x0010, Body().f64(0.5)).add(0x0011, Body().u16(1));
    b.add(0x0022, Body().u16(2)).add(0x005B, Body().u16(1)).add(0x005F, Body().u16(1));
    b.add(0x008D, Body().u16(2)).add(0x00DA, Body().u16(1)).add(0x0160, Body().u16(1));
  });
  CWorkbook& w = r.workbook();
  EXPECT_EQ(w.MaxIterations, 250);
  EXPECT_EQ(w.Calculation, 65535);
  EXPECT_EQ(w.PrecisionAsDisplayed, 1);
  EXPECT_EQ(w.ReferenceStyle, 0);
  EXPECT_EQ(w.MaxChange, 0.5);
  EXPECT_EQ(w.Iteration, 1);
  EXPECT_EQ(w.DateSystem1904, 0);  // only the value 1 is true
  EXPECT_EQ(w.ReadOnlyRecommended, 1);
  EXPECT_EQ(w.CalculateBeforeSave, 1);
  EXPECT_EQ(w.DisplayDrawingObjects, 2);
  EXPECT_EQ(w.SaveLinkValues, 0);
  EXPECT_EQ(w.AcceptLabelsInFormulas, 1);
}

TEST(GlobalsRecords, BookBoolIsIgnoredBeforeBiff5) {
  ReadBack r = readGlobals(kBiff4, [](WorkbookBuilder& b) { b.add(0x00DA, Body().u16(1)); });
  EXPECT_EQ(r.workbook().SaveLinkValues, 1);
}

TEST(GlobalsRecords, WriteAccessTakesOnlyTheCountedCharacters) {
  Body padded;
  padded.u16(5).u8(0).raw("Alice");
  padded.bytes.resize(112, ' ');
  ReadBack r = readGlobals(kBiff8, [&](WorkbookBuilder& b) { b.add(0x005C, padded); });
  EXPECT_EQ(r.workbook().UserName, "Alice");
  ReadBack old = readGlobals(kBiff5, [](WorkbookBuilder& b) { b.add(0x005C, Body().u8(3).raw("Bob   ")); });
  EXPECT_EQ(old.workbook().UserName, "Bob");
}

TEST(GlobalsRecords, Window1) {
  struct Case {
    std::uint16_t flags;
    int visible, state, hScroll, vScroll, tabs;
  };
  for (Case c : {Case{0x0038, 1, 3, 1, 1, 1}, Case{0x0003, 0, 1, 0, 0, 0}}) {
    ReadBack r = readGlobals(kBiff8, [&](WorkbookBuilder& b) {
      b.add(0x003D, Body().u16(static_cast<std::uint16_t>(-30)).u16(200).u16(11700).u16(8540).u16(c.flags).u16(2)
                        .u16(0).u16(1).u16(600));
    });
    const model::CWorkbookWindow& w = r.workbook().WorkbookWindow;
    EXPECT_EQ(w.Left, -1);  // truncated toward zero
    EXPECT_EQ(w.Top, 10);
    EXPECT_EQ(w.Width, 585);
    EXPECT_EQ(w.Height, 427);
    EXPECT_EQ(w.Visible, c.visible);
    EXPECT_EQ(w.WindowState, c.state);
    EXPECT_EQ(w.DisplayHorizontalScrollBar, c.hScroll);
    EXPECT_EQ(w.DisplayVerticalScrollBar, c.vScroll);
    EXPECT_EQ(w.DisplayWorkbookTabs, c.tabs);
    EXPECT_EQ(w.SelectedWorksheet, 2);
    EXPECT_DOUBLE_EQ(w.TabRatio, 0.6);
  }
  // Before BIFF5 the body ends after the flags: no selected sheet, the ratio kept.
  ReadBack old = readGlobals(kBiff3, [](WorkbookBuilder& b) {
    b.add(0x003D, Body().u16(0).u16(0).u16(100).u16(100).u8(0x38));
  });
  EXPECT_EQ(old.workbook().WorkbookWindow.SelectedWorksheet, 0);
  EXPECT_DOUBLE_EQ(old.workbook().WorkbookWindow.TabRatio, 0.6);
}

}  // namespace
}  // namespace qvorn::biff::testing
