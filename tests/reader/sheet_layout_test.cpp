// Sheet layout, window and outline records: DIMENSIONS, ROW, COLINFO, the default sizes,
// MERGEDCELLS, WINDOW2, PANE, SCL, GUTS and WSBOOL.

#include <gtest/gtest.h>

#include "sheet_records.h"

namespace qvorn::biff::testing {
namespace {

ReadBack readRecord(Version v, std::uint16_t id, const Body& body) {
  return readSheet(v, [&](WorkbookBuilder& b) { b.add(id, body); });
}

TEST(SheetLayout, Dimensions) {
  struct Case {
    Version version;
    Body body;
    std::uint16_t firstRow, lastRow, firstCol, lastCol;
  };
  const Case cases[] = {
      {kBiff8, Body().u32(0x10002).u32(0x10009).u16(1).u16(4).u16(0), 2, 8, 1, 3},  // low 16 bits of the rows
      {kBiff8, Body().u32(0).u32(0).u16(0).u16(0).u16(0), 0, 0, 0, 0},              // an empty sheet
      {kBiff5, Body().u16(3).u16(10).u16(2).u16(6).u16(0), 3, 9, 2, 5},
      {kBiff2, Body().u16(0).u16(1).u16(0).u16(1), 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ReadBack r = readRecord(c.version, c.version == kBiff2 ? 0x0000 : 0x0200, c.body);
    const model::CWorksheet& s = r.sheet(0);
    EXPECT_EQ(std::tuple(s.UsedFirstRow, s.UsedLastRow, s.UsedFirstCol, s.UsedLastCol),
              std::tuple(c.firstRow, c.lastRow, c.firstCol, c.lastCol))
        << c.version;
  }
}

TEST(SheetLayout, RowFormats) {
  // Height 255 twips: 12.75 points in every version, as xlrd keeps the twips.
  Body later;
  later.u16(7).u16(1).u16(5).u16(0x8000 | 255).u16(0).u16(0).u8(0x33).u8(0).u16(0x7000 | 21);
  ReadBack biff5 = readRecord(kBiff5, 0x0208, later);
  const model::CRowFormat& row = biff5.sheet(0).RowFormats.at(0);
  EXPECT_EQ(std::tuple(row.Row, row.FirstCol, row.LastCol, row.Height), std::tuple(7, 1, 4, 12.75));
  EXPECT_EQ(std::tuple(row.OutlineLevels, row.CollapsedOutline, row.Hidden, row.CellFormatIndex),
            std::tuple(3, 1, 1, 21));
  EXPECT_EQ(readRecord(kBiff3, 0x0208, later).sheet(0).RowFormats.at(0).Height, 12.75);
  Body odd = later;  // 218 twips: 10.9 points, the double nearest to it
  odd.bytes[6] = 218;
  odd.bytes[7] = 0;
  EXPECT_EQ(readRecord(kBiff4, 0x0208, odd).sheet(0).RowFormats.at(0).Height, 10.9);

  Body biff2Row;
  biff2Row.u16(2).u16(0).u16(0).u16(300).u16(0).u8(1).u16(0).u8(0).u8(0).u8(0).u16(33);
  // BIFF2's ROW id keeps its layout in later streams, the later id in BIFF2 files.
  for (Version v : {kBiff2, kBiff3, kBiff4}) {
    ReadBack biff2 = readRecord(v, 0x0008, biff2Row);
    const model::CRowFormat& old = biff2.sheet(0).RowFormats.at(0);
    EXPECT_EQ(std::tuple(old.Row, old.LastCol, old.Height, old.CellFormatIndex), std::tuple(2, 0, 15, 33)) << v;
  }
  ReadBack laterInBiff2 = readRecord(kBiff2, 0x0208, later);
  const model::CRowFormat& later2 = laterInBiff2.sheet(0).RowFormats.at(0);
  EXPECT_EQ(std::tuple(later2.Row, later2.Height, later2.Hidden, later2.CellFormatIndex), std::tuple(7, 12.75, 1, 21));
}

TEST(SheetLayout, ColumnFormatsKeepFileOrder) {
  ReadBack r = readSheet(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x007D, Body().u16(0).u16(256).u16(2340).u16(17).u16(0x1000 | 0x0300 | 1).u16(0));
    b.add(0x007D, Body().u16(0).u16(3).u16(512).u16(15).u16(0).u16(0));
  });
  const model::CColumnFormats& columns = r.sheet(0).ColumnFormats;
  ASSERT_EQ(columns.size(), 2u);
  const model::CColumnFormat& c = columns.at(0);
  EXPECT_EQ(std::tuple(c.FirstCol, c.LastCol, c.Width, c.CellFormatIndex), std::tuple(0, 255, 9.140625, 17));
  EXPECT_EQ(std::tuple(c.Hidden, c.OutlineLevels, c.CollapsedOutline), std::tuple(1, 3, 1));
  EXPECT_EQ(std::tuple(columns.at(1).LastCol, columns.at(1).Width), std::tuple(3, 2.0));
}

TEST(SheetLayout, DefaultSizes) {
  struct Case {
    Version version;
    std::uint16_t id;
    Body body;
    std::int32_t colWidth;
    double rowHeight;
  };
  const Case cases[] = {
      {kBiff8, 0x0099, Body().u16(2340), 9, 14.25},
      {kBiff8, 0x0099, Body().u16(2432), 10, 14.25},  // 9.5 characters round up
      {kBiff5, 0x0055, Body().u16(12), 12, 14.25},
      {kBiff8, 0x0225, Body().u16(0).u16(300), 8, 15},
      {kBiff2, 0x0025, Body().u16(0x8000 | 260), 8, 13},  // BIFF2: the low 12 bits
      {kBiff4, 0x0025, Body().u16(0x8000 | 260), 8, 13},  // BIFF2's id in a later stream
      {kBiff2, 0x0225, Body().u16(0).u16(300), 8, 15},    // the later id in a BIFF2 file
  };
  for (const Case& c : cases) {
    ReadBack r = readRecord(c.version, c.id, c.body);
    EXPECT_EQ(r.sheet(0).StandardColWidth, c.colWidth) << std::hex << c.id;
    EXPECT_DOUBLE_EQ(r.sheet(0).StandardRowHeight, c.rowHeight) << std::hex << c.id;
  }
}

TEST(SheetLayout, MergedCellsReadWhatTheBodyHolds) {
  ReadBack r = readSheet(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x00E5, Body().u16(0));
    b.add(0x00E5, Body().u16(2).u16(1).u16(2).u16(0x0103).u16(0x0104).u16(5).u16(6).u16(7).u16(8));
    b.add(0x00E5, Body().u16(40).u16(9).u16(9).u16(1).u16(1).u16(10).u16(10));  // one whole entry of 40
  });
  const model::CMergedCells& merged = r.sheet(0).MergedCells;
  ASSERT_EQ(merged.size(), 3u);
  auto range = [&](std::size_t i) {
    const model::CMergedCell& m = merged.at(i);
    return std::tuple(m.FirstRow, m.LastRow, m.FirstCol, m.LastCol);
  };
  EXPECT_EQ(range(0), std::tuple(1, 2, 3, 4));  // columns keep their low 8 bits
  EXPECT_EQ(range(1), std::tuple(5, 6, 7, 8));
  EXPECT_EQ(range(2), std::tuple(9, 9, 1, 1));
}

TEST(SheetLayout, RecordsOutsideASheetAreIgnored) {
  ReadBack r = readSheet(kBiff8, {}, [](WorkbookBuilder& b) {
    b.add(0x0208, Body().u16(1).u16(0).u16(1).u16(300));
    b.add(0x00E5, Body().u16(1).u16(0).u16(1).u16(0).u16(1));
    b.add(0x023E, Body().u16(0x0008));
  });
  EXPECT_EQ(r.sheet(0).RowFormats.size(), 0u);
  EXPECT_EQ(r.sheet(0).MergedCells.size(), 0u);
  EXPECT_EQ(r.sheet(0).WorksheetWindow.Pane.Type, model::xlPaneNone);
}

TEST(SheetWindow, Biff8Window2) {
  // Formulas, headings, frozen, outline, page-break preview; gridlines and zeros off.
  Body body;
  body.u16(0x0001 | 0x0004 | 0x0008 | 0x0080 | 0x0800).u16(4).u16(2).u16(23).u16(0).u16(80).u16(125);
  ReadBack r = readRecord(kBiff8, 0x023E, body);
  const model::CWorksheetWindow& w = r.sheet(0).WorksheetWindow;
  EXPECT_EQ(std::tuple(w.DisplayFormulas, w.DisplayGridlines, w.DisplayHeadings, w.DisplayZeros),
            std::tuple(1, 0, 1, 0));
  EXPECT_EQ(std::tuple(w.UseAutomaticGridlineColor, w.DisplayOutline, w.View),
            std::tuple(0, 1, model::xlPageBreakPreview));
  EXPECT_EQ(std::tuple(w.ScrollRow, w.ScrollColumn, w.GridlineColorIndex), std::tuple(4, 2, 23));
  EXPECT_EQ(std::tuple(w.PageBreakPreviewZoom, w.NormalViewZoom), std::tuple(80, 125));
  EXPECT_EQ(w.Pane.Type, model::xlPaneFrozen);
}

// A chart sheet's WINDOW2 has no zoom fields: the zooms keep their values.
TEST(SheetWindow, ShortWindow2KeepsTheZooms) {
  ReadBack r = readRecord(kBiff8, 0x023E, Body().u16(0x0002).u16(0).u16(0).u16(8).u16(0));
  const model::CWorksheetWindow& w = r.sheet(0).WorksheetWindow;
  EXPECT_EQ(std::tuple(w.PageBreakPreviewZoom, w.NormalViewZoom), std::tuple(60, 100));
  EXPECT_EQ(w.GridlineColorIndex, 8);
}

// Before BIFF8 the gridline colour is RGB, kept as the nearest palette index.
TEST(SheetWindow, OlderWindow2TakesTheNearestPaletteColour) {
  std::int32_t red = model::NearestColorIndex(0x0000FF);
  ReadBack biff5 = readRecord(kBiff5, 0x023E, Body().u16(0x0012).u16(1).u16(2).u8(0xFF).u8(0).u8(0).u8(0));
  const model::CWorksheetWindow& w5 = biff5.sheet(0).WorksheetWindow;
  EXPECT_EQ(std::tuple(w5.DisplayGridlines, w5.DisplayZeros, w5.DisplayFormulas), std::tuple(1, 1, 0));
  EXPECT_EQ(w5.GridlineColorIndex, red);

  Body biff2;
  biff2.u8(1).u8(0).u8(1).u8(1).u8(2).u16(9).u16(3).u8(0).u8(0xFF).u8(0).u8(0).u8(0);
  ReadBack r2 = readRecord(kBiff2, 0x003E, biff2);
  const model::CWorksheetWindow& w2 = r2.sheet(0).WorksheetWindow;
  EXPECT_EQ(std::tuple(w2.DisplayFormulas, w2.DisplayGridlines, w2.DisplayHeadings, w2.DisplayZeros),
            std::tuple(1, 0, 1, 0));  // only the byte 1 is true
  EXPECT_EQ(std::tuple(w2.ScrollRow, w2.ScrollColumn, w2.UseAutomaticGridlineColor), std::tuple(9, 3, 0));
  EXPECT_EQ(w2.GridlineColorIndex, red);
  EXPECT_EQ(w2.Pane.Type, model::xlPaneFrozen);
}

TEST(SheetWindow, PaneIsFrozenOrSplit) {
  Body pane;
  pane.u16(2).u16(1).u16(10).u16(3).u16(3);
  ReadBack frozen = readSheet(kBiff8, [&](WorkbookBuilder& b) { b.add(0x023E, Body().u16(0x0008)).add(0x0041, pane); });
  const model::CPane& f = frozen.sheet(0).WorksheetWindow.Pane;
  EXPECT_EQ(std::tuple(f.Type, f.FrozenColumns, f.FrozenRows, f.SplitVerticalX), std::tuple(1, 2, 1, 0));
  EXPECT_EQ(std::tuple(f.ScrollRow, f.ScrollColumn, f.ActivePaneID), std::tuple(10, 3, 3));

  ReadBack split = readSheet(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x023E, Body().u16(0x0002)).add(0x0041, Body().u16(1450).u16(725).u16(4).u16(5).u16(0));
  });
  const model::CPane& s = split.sheet(0).WorksheetWindow.Pane;
  EXPECT_EQ(std::tuple(s.Type, s.SplitVerticalX, s.SplitHorizontalY, s.FrozenRows), std::tuple(2, 72, 36, 0));
  EXPECT_EQ(std::tuple(s.ScrollRow, s.ScrollColumn), std::tuple(4, 5));
}

TEST(SheetWindow, Zoom) {
  EXPECT_EQ(readRecord(kBiff8, 0x00A0, Body().u16(3).u16(4)).sheet(0).Zoom, 75);
  EXPECT_EQ(readRecord(kBiff8, 0x00A0, Body().u16(3).u16(0)).sheet(0).Zoom, 100);
}

TEST(SheetWindow, GutsAndWsBool) {
  ReadBack r = readSheet(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x0080, Body().u16(29).u16(17).u16(3).u16(2));
    b.add(0x0081, Body().u16(0x0001 | 0x0020 | 0x0100 | 0x4000 | 0x0200));
  });
  const model::CWorksheet& s = r.sheet(0);
  const model::COutlineSettings& o = s.OutlineSettings;
  EXPECT_EQ(std::tuple(o.RowOutlinesWidth, o.ColumnOutlinesHeight, o.VisibleRowLevels, o.VisibleColumnLevels),
            std::tuple(29, 17, 3, 2));
  EXPECT_EQ(std::tuple(o.AutomaticStyles, o.SummaryRow, o.SummaryColumn),
            std::tuple(1, model::xlOutlineAbove, model::xlOutlineLeft));
  EXPECT_EQ(std::tuple(s.WorksheetWindow.DisplayAutoPageBreak, s.PageSetup.PrintZoom),
            std::tuple(1, model::xlFitToPages));
  EXPECT_EQ(std::tuple(s.TransitionExpEval, s.TransitionFormEntry), std::tuple(1, 0));
  EXPECT_EQ(r.workbook().SaveLinkValues, 1);  // bit 9 counts only in BIFF3 and BIFF4
}

TEST(SheetWindow, WsBoolCarriesSaveLinkValuesInBiff3AndBiff4) {
  for (Version v : {kBiff3, kBiff4}) {
    EXPECT_EQ(readRecord(v, 0x0081, Body().u16(0x02C0)).workbook().SaveLinkValues, 0) << v;
    ReadBack kept = readRecord(v, 0x0081, Body().u16(0x00C0));
    EXPECT_EQ(kept.workbook().SaveLinkValues, 1) << v;
    EXPECT_EQ(std::tuple(kept.sheet(0).OutlineSettings.SummaryRow, kept.sheet(0).OutlineSettings.SummaryColumn),
              std::tuple(model::xlOutlineBelow, model::xlOutlineRight));
  }
}

}  // namespace
}  // namespace qvorn::biff::testing
