// Sheet visibility, the tab colour, the active and first tab, the selected tabs and each
// pane's selection as the reader takes them from the records.

#include "sheet_records.h"

namespace qvorn::biff::testing {
namespace {

// BOUNDSHEET with a state byte and a sheet type, in the layout of BIFF5 (8-bit name) or BIFF8.
Body boundSheet(Version v, std::uint8_t state, const std::string& name, std::uint8_t type = 0) {
  Body body;
  body.u32(0).u8(state).u8(type).u8(static_cast<std::uint8_t>(name.size()));
  if (v == kBiff8) body.u8(0);
  return body.raw(name);
}

TEST(SheetView, BoundSheetStateGivesTheVisibility) {
  for (Version v : {kBiff5, kBiff8}) {
    WorkbookBuilder b(v);
    b.bof(0x0005);
    // 3 is undefined and 0x41 carries bits above the two that hold the state.
    const std::uint8_t states[] = {0, 1, 2, 3, 0x41};
    for (std::uint8_t state : states) b.add(0x0085, boundSheet(v, state, "S" + std::to_string(state)));
    b.eof();
    for (std::size_t i = 0; i < std::size(states); ++i) b.bof(0x0010).eof();
    ReadBack r = readBuilt(b);
    ASSERT_EQ(r.workbook().Worksheets.size(), 5u);
    std::vector<std::int32_t> got;
    for (std::size_t i = 0; i < 5; ++i) got.push_back(r.sheet(i).Visible);
    EXPECT_EQ(got, (std::vector<std::int32_t>{-1, 0, 2, -1, 0})) << v;
    EXPECT_EQ(r.sheet(2).Name, "S2");
  }
}

TEST(SheetView, BoundSheetTypeIsKeptForEachSheet) {
  for (Version v : {kBiff5, kBiff8}) {
    WorkbookBuilder b(v);
    b.bof(0x0005);
    // A worksheet, a chart, a macro sheet and a dialog sheet (a worksheet by type).
    const std::uint8_t types[] = {0, 2, 1, 0};
    const std::uint16_t bofs[] = {0x0010, 0x0020, 0x0040, 0x0010};
    for (std::uint8_t type : types) b.add(0x0085, boundSheet(v, 0, "T" + std::to_string(type), type));
    b.eof();
    for (std::uint16_t bof : bofs) b.bof(bof).eof();
    ReadBack r = readBuilt(b);
    ASSERT_EQ(r.workbook().Worksheets.size(), 4u);
    std::vector<int> got;
    for (std::size_t i = 0; i < 4; ++i) got.push_back(r.sheet(i).SheetType);
    EXPECT_EQ(got, (std::vector<int>{0, 2, 1, 0})) << v;
  }
}

TEST(SheetView, Window1GivesTheActiveAndTheFirstTab) {
  Body window = Body().u16(0).u16(0).u16(11700).u16(8540).u16(0x38).u16(3).u16(2).u16(1).u16(600);
  for (Version v : {kBiff5, kBiff8}) {
    ReadBack r = readGlobals(v, [&](WorkbookBuilder& b) { b.add(0x003D, window); });
    EXPECT_EQ(r.workbook().WorkbookWindow.SelectedWorksheet, 3);
    EXPECT_EQ(r.workbook().WorkbookWindow.FirstSheet, 2);
  }
  // Before BIFF5 the record has no tab fields.
  ReadBack old = readGlobals(kBiff4, [&](WorkbookBuilder& b) { b.add(0x003D, window); });
  EXPECT_EQ(old.workbook().WorkbookWindow.FirstSheet, 0);
}

TEST(SheetView, Window2SelectedFlagMarksTheTab) {
  ReadBack grouped = readSheet(kBiff8, [](WorkbookBuilder& b) { b.add(0x023E, Body().u16(0x02B6)); });
  EXPECT_EQ(grouped.sheet(0).WorksheetWindow.TabSelected, 1);
  ReadBack alone = readSheet(kBiff8, [](WorkbookBuilder& b) { b.add(0x023E, Body().u16(0x04B6)); });
  EXPECT_EQ(alone.sheet(0).WorksheetWindow.TabSelected, 0);
  // A BIFF2 to BIFF4 file's one sheet is the selected tab whatever the flags say.
  ReadBack biff4 = readSheet(kBiff4, [](WorkbookBuilder& b) { b.add(0x023E, Body().u16(0x00B6)); });
  EXPECT_EQ(biff4.sheet(0).WorksheetWindow.TabSelected, 1);
}

Body selection(std::uint8_t pane, std::uint16_t row, std::uint16_t col, std::uint16_t activeRange,
               std::uint16_t count, std::initializer_list<std::array<std::uint16_t, 4>> ranges) {
  Body body;
  body.u8(pane).u16(row).u16(col).u16(activeRange).u16(count);
  for (const auto& r : ranges) body.u16(r[0]).u16(r[1]).u8(static_cast<std::uint8_t>(r[2])).u8(static_cast<std::uint8_t>(r[3]));
  return body;
}

TEST(SheetView, SelectionPerPane) {
  struct Case {
    const char* what;
    Body body;
    std::int32_t row, column, activeRange;
    std::string ranges;
  };
  const Case cases[] = {
      {"two ranges, the second active", selection(3, 4, 2, 1, 2, {{0, 1, 0, 1}, {3, 6, 2, 3}}), 4, 2, 1, "A1:B2,C4:D7"},
      {"a count beyond the body reads the ranges present", selection(3, 1, 1, 0, 900, {{1, 1, 1, 1}}), 1, 1, 0, "B2"},
      {"reversed bounds are put in order", selection(3, 2, 2, 0, 1, {{5, 2, 4, 2}}), 2, 2, 0, "C3:E6"},
      {"no range: the active cell alone", selection(3, 9, 3, 0, 0, {}), 9, 3, 0, "D10"},
      {"an active range past the ranges: the first", selection(3, 0, 0, 7, 1, {{0, 2, 0, 0}}), 0, 0, 0, "A1:A3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (Version v : {kBiff2, kBiff5, kBiff8}) {
      ReadBack r = readSheet(v, [&](WorkbookBuilder& b) { b.add(0x001D, c.body); });
      const model::CWorksheetWindow& w = r.sheet(0).WorksheetWindow;
      ASSERT_NE(w.activeSelection(), nullptr) << v;
      EXPECT_EQ(w.activeSelection()->ActiveRow, c.row);
      EXPECT_EQ(w.activeSelection()->ActiveColumn, c.column);
      EXPECT_EQ(w.activeSelection()->ActiveRange, c.activeRange);
      EXPECT_EQ(model::selectionText(w.activeSelection()->Ranges), c.ranges);
    }
  }
  // A body too short for the fixed fields is dropped; A1 alone is the default, not kept.
  ReadBack shortBody = readSheet(kBiff8, [](WorkbookBuilder& b) { b.add(0x001D, Body().u8(3).u16(5)); });
  EXPECT_TRUE(shortBody.sheet(0).WorksheetWindow.Selections.empty());
  ReadBack plain = readSheet(kBiff8, [](WorkbookBuilder& b) { b.add(0x001D, selection(3, 0, 0, 0, 1, {{0, 0, 0, 0}})); });
  EXPECT_TRUE(plain.sheet(0).WorksheetWindow.Selections.empty());
}

TEST(SheetView, FrozenPanesKeepASelectionEachAndTheActivePaneAnswers) {
  ReadBack r = readSheet(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x023E, Body().u16(0x04BE));
    b.add(0x0041, Body().u16(1).u16(2).u16(2).u16(1).u16(0));  // pane 0 active
    b.add(0x001D, selection(3, 0, 0, 0, 1, {{0, 0, 0, 0}}));
    b.add(0x001D, selection(1, 0, 4, 0, 1, {{0, 0, 4, 4}}));
    b.add(0x001D, selection(2, 5, 0, 0, 1, {{5, 5, 0, 0}}));
    b.add(0x001D, selection(0, 7, 3, 0, 1, {{7, 8, 3, 3}}));
    b.add(0x001D, selection(0, 9, 9, 0, 1, {{9, 9, 9, 9}}));  // the same pane again replaces it
  });
  const model::CWorksheetWindow& w = r.sheet(0).WorksheetWindow;
  EXPECT_EQ(w.Selections.size(), 3u);
  EXPECT_EQ(w.activePane(), 0);
  EXPECT_EQ(model::selectionText(w.activeSelection()->Ranges), "J10");
}

// SHEETEXT: future-record header, size, plain index, then optionally the colour.
Body sheetExt(std::uint32_t size, std::uint32_t plain, std::uint32_t colorType = 0, std::uint32_t color = 0) {
  Body body;
  body.u16(0x0862).u16(0).u32(0).u32(0).u32(size).u32(plain);
  if (size >= 0x28) body.u32(plain).u32(colorType).u32(color).f64(0.0);
  return body;
}

TEST(SheetView, SheetExtGivesTheTabColour) {
  struct Case {
    const char* what;
    Body body;
    std::int32_t index;
    std::int32_t exact = model::CTab::kNoExactColor;
  };
  const Case cases[] = {
      {"short form", sheetExt(0x14, 10), 10},
      {"no colour", sheetExt(0x14, 0x7F), model::CTab::xlColorIndexNone},
      {"bits above the index are not part of it", sheetExt(0x14, 0xFF00 | 12), 12},
      {"indexed colour of the long form", sheetExt(0x28, 10, 1, 53), 53},
      {"RGB of the long form: kept, beside the nearest palette entry", sheetExt(0x28, 0x7F, 2, 0xFF0000FF), 10,
       0x0000FF},
      {"#00B0F0 exactly, not the palette's #00CCFF", sheetExt(0x28, 40, 2, 0xFFF0B000), 40, 0xF0B000},
      {"a theme colour keeps the plain index", sheetExt(0x28, 17, 3, 4), 17},
      {"a built-in colour below the palette has none", sheetExt(0x14, 2), model::CTab::xlColorIndexNone},
      {"a body cut before the index", Body().u16(0x0862).u16(0).u32(0).u32(0).u32(0x14), model::CTab::xlColorIndexNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadBack r = readSheet(kBiff8, [&](WorkbookBuilder& b) { b.add(0x0862, c.body); });
    EXPECT_EQ(r.sheet(0).Tab.ColorIndex, c.index);
    EXPECT_EQ(r.sheet(0).Tab.ExactColor, c.exact);
  }
  // BIFF8 only: the id means nothing to an earlier reader.
  ReadBack biff5 = readSheet(kBiff5, [](WorkbookBuilder& b) { b.add(0x0862, sheetExt(0x14, 10)); });
  EXPECT_EQ(biff5.sheet(0).Tab.ColorIndex, model::CTab::xlColorIndexNone);
}

}  // namespace
}  // namespace qvorn::biff::testing
