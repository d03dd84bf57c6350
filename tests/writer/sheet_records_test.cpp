// The records of a worksheet substream as written: their order, the used range, print
// settings, row and column formats, the window records, and lists split over several
// records.

#include <gtest/gtest.h>

#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

constexpr std::uint16_t kBof = 0x0809, kCalcMode = 0x000D, kCalcCount = 0x000C, kRefMode = 0x000F,
                        kIteration = 0x0011, kDelta = 0x0010, kSaveRecalc = 0x005F, kPrintHeaders = 0x002A,
                        kPrintGridlines = 0x002B, kGridSet = 0x0082, kGuts = 0x0080, kDefaultRowHeight = 0x0225,
                        kWsBool = 0x0081, kHPageBreaks = 0x001B, kVPageBreaks = 0x001A, kHeader = 0x0014,
                        kFooter = 0x0015, kHCenter = 0x0083, kVCenter = 0x0084, kLeftMargin = 0x0026,
                        kRightMargin = 0x0027, kTopMargin = 0x0028, kBottomMargin = 0x0029, kSetup = 0x00A1,
                        kDefColWidth = 0x0055, kColInfo = 0x007D, kDimensions = 0x0200, kRow = 0x0208,
                        kRk = 0x027E, kWindow2 = 0x023E, kScl = 0x00A0, kPane = 0x0041, kSelection = 0x001D,
                        kMergedCells = 0x00E5, kHlink = 0x01B8, kHlinkTooltip = 0x0800, kEof = 0x000A;

using SheetRecordsTest = WriterTest;

TEST_F(SheetRecordsTest, RecordsInOrder) {
  model::CWorksheet& plain = addSheet("Plain");
  model::CWorksheet& full = addSheet("Full");
  full.HPageBreaks.append({});
  full.VPageBreaks.append({});
  full.ColumnFormats.append({});
  full.RowFormats.append({});
  addCell(full, 0, 0, model::xlCellTypeFloat, automation::Variant::r8(1));
  full.Zoom = 75;
  full.WorksheetWindow.Pane.Type = model::xlPaneFrozen;
  full.MergedCells.append({});
  model::CHyperlink link;
  link.Type = model::xlHyperlinkURL;
  link.Address = "http://example.com/";
  link.ScreenTip = "tip";
  full.Hyperlinks.append(link);
  (void)plain;
  WrittenFile file = write();

  std::vector<std::uint16_t> head = {kBof,       kCalcMode,     kCalcCount,       kRefMode, kIteration,
                                     kDelta,     kSaveRecalc,   kPrintHeaders,    kPrintGridlines,
                                     kGridSet,   kGuts,         kDefaultRowHeight, kWsBool};
  std::vector<std::uint16_t> print = {kHeader,     kFooter,      kHCenter,     kVCenter,    kLeftMargin,
                                      kRightMargin, kTopMargin,  kBottomMargin, kSetup,     kDefColWidth};
  std::vector<std::uint16_t> expected = head;
  expected.insert(expected.end(), print.begin(), print.end());
  for (std::uint16_t id : {kDimensions, kWindow2, kSelection, kEof}) expected.push_back(id);
  EXPECT_EQ(idsOf(file.sheet(0)), expected);

  expected = head;
  expected.push_back(kHPageBreaks);
  expected.push_back(kVPageBreaks);
  expected.insert(expected.end(), print.begin(), print.end());
  for (std::uint16_t id : {kColInfo, kDimensions, kRow, kRk, kWindow2, kScl, kPane, kSelection, kMergedCells, kHlink,
                           kHlinkTooltip, kEof}) {
    expected.push_back(id);
  }
  EXPECT_EQ(idsOf(file.sheet(1)), expected);
  EXPECT_EQ(single(file.sheet(1), kSelection).body, (Bytes{3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(single(file.sheet(1), kGridSet).body, (Bytes{0, 0}));
}

TEST_F(SheetRecordsTest, Dimensions) {
  addSheet("Empty");
  model::CWorksheet& used = addSheet("Used");
  addCell(used, 3, 2, model::xlCellTypeBlank, {});
  addCell(used, 10, 7, model::xlCellTypeNone, {});  // not written, but counted in the used range
  WrittenFile file = write();
  EXPECT_EQ(single(file.sheet(0), kDimensions).body, (Bytes{0xFF, 0xFF, 0, 0, 1, 0, 0, 0, 0xFF, 0, 1, 0, 0, 0}));
  EXPECT_EQ(single(file.sheet(1), kDimensions).body, (Bytes{3, 0, 0, 0, 11, 0, 0, 0, 2, 0, 8, 0, 0, 0}));
  EXPECT_EQ(book.Worksheets.at(1).UsedLastRow, 10);  // recomputed in the model
}

TEST_F(SheetRecordsTest, CalculationSettingsInEverySheet) {
  addSheet();
  addSheet();
  book.Calculation = 65535;
  book.MaxIterations = 70000;
  book.ReferenceStyle = 0;
  book.Iteration = 1;
  book.MaxChange = 0.125;
  book.CalculateBeforeSave = 1;
  WrittenFile file = write();
  for (std::size_t i = 0; i < 2; ++i) {
    const Records& s = file.sheet(i);
    EXPECT_EQ(single(s, kCalcMode).u16(0), 0xFFFF);
    EXPECT_EQ(single(s, kCalcCount).u16(0), static_cast<std::uint16_t>(70000));
    EXPECT_EQ(single(s, kRefMode).u16(0), 0);
    EXPECT_EQ(single(s, kIteration).u16(0), 1);
    EXPECT_EQ(single(s, kDelta).f64(0), 0.125);
    EXPECT_EQ(single(s, kSaveRecalc).u16(0), 1);
  }
}

TEST_F(SheetRecordsTest, HeaderAndFooterTexts) {
  struct Case {
    const char* left;
    const char* center;
    const char* right;
    std::u16string text;
  };
  model::CWorksheet& sheet = addSheet();
  for (const Case& c : {Case{"Page &P", "", "", u"&LPage &P"}, Case{"", "Title", "", u"&CTitle"},
                        Case{"a", "b", "c", u"&La&Cb&Rc"}, Case{"", "", "Date &D", u"&RDate &D"}}) {
    sheet.PageSetup.LeftHeader = sheet.PageSetup.LeftFooter = c.left;
    sheet.PageSetup.CenterHeader = sheet.PageSetup.CenterFooter = c.center;
    sheet.PageSetup.RightHeader = sheet.PageSetup.RightFooter = c.right;
    WrittenFile file = write();
    for (std::uint16_t id : {kHeader, kFooter}) {
      Record r = single(file.sheet(0), id);
      ASSERT_EQ(r.body.size(), 3 + 2 * c.text.size());
      EXPECT_EQ(r.u16(0), c.text.size());
      EXPECT_EQ(r.u8(2), 1);
      EXPECT_EQ(r.utf16(3, c.text.size()), c.text);
    }
  }
  sheet.PageSetup = {};
  WrittenFile file = write();
  EXPECT_EQ(single(file.sheet(0), kHeader).body, (Bytes{0, 0}));
  EXPECT_EQ(single(file.sheet(0), kFooter).body, (Bytes{0, 0}));

  sheet.PageSetup.CenterHeader = std::string(9000, 'h');  // cut to the 4110 characters one record holds
  Record r = single(write().sheet(0), kHeader);
  EXPECT_EQ(r.u16(0), 4110);
  EXPECT_EQ(r.body.size(), 3u + 2 * 4110);
}

TEST_F(SheetRecordsTest, PageSetup) {
  model::CWorksheet& sheet = addSheet();
  model::CPageSetup& p = sheet.PageSetup;
  p.PrintHeadings = 1;
  p.CenterVertically = 1;
  p.LeftMargin = 54;
  p.BottomMargin = 36;
  p.HeaderMargin = 18;
  p.PageSize = 8;
  p.ScalingFactor = 85;
  p.FirstPageNumber = 3;
  p.FitToPagesWide = 2;
  p.FitToPagesTall = 4;
  p.PrintResolution = 300;
  p.PrintVResolution = 150;
  p.PrintCopies = 2;
  WrittenFile file = write();
  const Records& s = file.sheet(0);
  EXPECT_EQ(single(s, kPrintHeaders).u16(0), 1);
  EXPECT_EQ(single(s, kPrintGridlines).u16(0), 0);
  EXPECT_EQ(single(s, kHCenter).u16(0), 0);
  EXPECT_EQ(single(s, kVCenter).u16(0), 1);
  EXPECT_EQ(single(s, kLeftMargin).f64(0), 0.75);
  EXPECT_EQ(single(s, kBottomMargin).f64(0), 0.5);
  EXPECT_EQ(single(s, kTopMargin).f64(0), 70.866 / 72);
  Record setup = single(s, kSetup);
  ASSERT_EQ(setup.body.size(), 34u);
  EXPECT_EQ(Bytes(setup.body.begin(), setup.body.begin() + 10), (Bytes{8, 0, 85, 0, 3, 0, 2, 0, 4, 0}));
  EXPECT_EQ(setup.u16(12), 300);
  EXPECT_EQ(setup.u16(14), 150);
  EXPECT_EQ(setup.f64(16), 0.25);
  EXPECT_EQ(setup.f64(24), 36.85032 / 72);
  EXPECT_EQ(setup.u16(32), 2);
}

TEST_F(SheetRecordsTest, SetupFlags) {
  struct Case {
    std::uint8_t order, orientation;
    std::int32_t blackAndWhite, draft, notes, autoNumber;
    std::uint8_t comments, errors;
    std::uint16_t flags;
  };
  model::CWorksheet& sheet = addSheet();
  // Notes at the end of the sheet (bit 9) only for xlPrintWorksheetEnd: the default, no
  // comments, must not read back as that.
  for (Case c : {Case{0, 1, 0, 0, 0, 1, 0, 1, 0x0402}, Case{0, 1, 0, 0, 0, 1, 1, 1, 0x0402},
                 Case{0, 1, 0, 0, 0, 1, 2, 1, 0x0602}, Case{1, 0, 1, 1, 1, 0, 0, 7, 0x0CB9},
                 Case{0, 0, 0, 0, 0, 1, 3, 0, 0x0000}}) {
    model::CPageSetup& p = sheet.PageSetup;
    p.PrintOrder = c.order;
    p.PrintOrientation = c.orientation;
    p.BlackAndWhite = c.blackAndWhite;
    p.DraftQuality = c.draft;
    p.PrintNotes = c.notes;
    p.AutoPageNumber = c.autoNumber;
    p.PrintComments = c.comments;
    p.PrintErrors = c.errors;
    EXPECT_EQ(single(write().sheet(0), kSetup).u16(10), c.flags) << "comments " << int{c.comments};
  }
}

TEST_F(SheetRecordsTest, SheetOptions) {
  struct Case {
    std::int32_t on;
    std::uint8_t summary;
    std::uint16_t flags;
  };
  model::CWorksheet& sheet = addSheet();
  for (Case c : {Case{0, 0, 0x0000}, Case{1, 1, 0xCDE1}, Case{0, 1, 0x00C0}}) {
    sheet.WorksheetWindow.DisplayAutoPageBreak = c.on;
    sheet.OutlineSettings.AutomaticStyles = c.on;
    sheet.OutlineSettings.SummaryRow = sheet.OutlineSettings.SummaryColumn = c.summary;
    sheet.PageSetup.PrintZoom = static_cast<std::uint8_t>(c.on);
    sheet.WorksheetWindow.DisplayOutline = c.on;
    sheet.TransitionExpEval = sheet.TransitionFormEntry = c.on;
    EXPECT_EQ(single(write().sheet(0), kWsBool).u16(0), c.flags);
  }
  sheet.OutlineSettings.RowOutlinesWidth = 29;
  sheet.OutlineSettings.ColumnOutlinesHeight = 17;
  sheet.OutlineSettings.VisibleRowLevels = 2;
  sheet.OutlineSettings.VisibleColumnLevels = 1;
  EXPECT_EQ(single(write().sheet(0), kGuts).body, (Bytes{29, 0, 17, 0, 2, 0, 1, 0}));
}

TEST_F(SheetRecordsTest, DefaultSizesAndRowHeights) {
  struct Case {
    double standard;
    std::int32_t colWidth;
    std::uint16_t defaultTwips, defColWidth;
  };
  model::CWorksheet& sheet = addSheet();
  for (Case c : {Case{0, 0, 285, 8}, Case{14.25, 10, 285, 10}, Case{20, -1, 400, 8}}) {
    sheet.StandardRowHeight = c.standard;
    sheet.StandardColWidth = c.colWidth;
    WrittenFile file = write();
    EXPECT_EQ(single(file.sheet(0), kDefaultRowHeight).body,
              (Bytes{1, 0, static_cast<std::uint8_t>(c.defaultTwips), static_cast<std::uint8_t>(c.defaultTwips >> 8)}));
    EXPECT_EQ(single(file.sheet(0), kDefColWidth).u16(0), c.defColWidth);
  }

  sheet.StandardRowHeight = 14.25;
  model::CRowFormat standard;
  standard.Row = 4;
  standard.FirstCol = 1;
  standard.LastCol = 9;
  standard.Height = 14.25;
  standard.CellFormatIndex = 21;
  standard.OutlineLevels = 9;  // only the low 3 bits have a field
  standard.CollapsedOutline = 1;
  model::CRowFormat tall = standard;
  tall.Height = 30.5;
  tall.Hidden = 1;
  tall.CollapsedOutline = 0;
  tall.Row = 2;  // written in collection order, not sorted
  sheet.RowFormats.append(standard);
  sheet.RowFormats.append(tall);
  Records rows = withId(write().sheet(0), kRow);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].body, (Bytes{4, 0, 1, 0, 10, 0, 0x1D, 0x81, 0, 0, 0, 0, 0x11, 0x01, 21, 0}));
  EXPECT_EQ(rows[1].body, (Bytes{2, 0, 1, 0, 10, 0, 0x62, 0x02, 0, 0, 0, 0, 0x61, 0x01, 21, 0}));
}

// Heights in points go back to the nearest twip: what the reader made of the file's twips
// comes back as they were, whatever the last bit of the double.
TEST_F(SheetRecordsTest, RowHeightsToTheNearestTwip) {
  model::CWorksheet& sheet = addSheet();
  const std::pair<double, std::uint16_t> cases[] = {
      {218 / 20.0, 218}, {218 * 0.05, 218}, {10.9, 218}, {10.899, 218}, {10.87, 217}, {6.55, 131}, {0.05, 1}};
  for (auto [points, twips] : cases) {
    model::CRowFormat row;
    row.Height = points;
    sheet.RowFormats.append(row);
  }
  sheet.StandardRowHeight = 12.7 + 1e-12;  // 254 twips, a hair over
  Records rows = withId(write().sheet(0), kRow);
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].u16(6), cases[i].second) << cases[i].first;
  EXPECT_EQ(single(write().sheet(0), kDefaultRowHeight).u16(2), 254);
}

TEST_F(SheetRecordsTest, ColumnFormats) {
  model::CWorksheet& sheet = addSheet();
  model::CColumnFormat column;
  column.FirstCol = 2;
  column.LastCol = 255;
  column.Width = 9.140625;
  column.CellFormatIndex = 17;
  column.Hidden = 1;
  column.OutlineLevels = 3;
  column.CollapsedOutline = 1;
  sheet.ColumnFormats.append(column);
  EXPECT_EQ(single(write().sheet(0), kColInfo).body, (Bytes{2, 0, 255, 0, 0x24, 0x09, 17, 0, 0x01, 0x13, 4, 0}));
}

TEST_F(SheetRecordsTest, WindowRecords) {
  addSheet("A");
  model::CWorksheet& second = addSheet("B");
  addSheet("C");
  book.WorkbookWindow.SelectedWorksheet = 1;
  model::CWorksheetWindow& w = second.WorksheetWindow;
  w.DisplayFormulas = 1;
  w.DisplayGridlines = 0;
  w.View = model::xlPageBreakPreview;
  w.ScrollRow = 7;
  w.ScrollColumn = 3;
  w.GridlineColorIndex = 10;
  w.PageBreakPreviewZoom = 60;
  w.NormalViewZoom = 85;
  w.Pane.Type = model::xlPaneFrozen;
  WrittenFile file = write();
  EXPECT_EQ(single(file.sheet(0), kWindow2).u16(0), 0x04B6);
  EXPECT_EQ(single(file.sheet(1), kWindow2).body,
            (Bytes{0xBD, 0x0E, 7, 0, 3, 0, 10, 0, 0, 0, 60, 0, 85, 0, 0, 0, 0, 0}));
  EXPECT_EQ(single(file.sheet(2), kWindow2).u16(0), 0x04B6);
}

TEST_F(SheetRecordsTest, ZoomWritesScale) {
  struct Case {
    std::int32_t zoom;
    bool written;
  };
  model::CWorksheet& sheet = addSheet();
  for (Case c : {Case{100, false}, Case{0, false}, Case{75, true}, Case{65636, false}, Case{400, true}}) {
    sheet.Zoom = c.zoom;
    Records scl = withId(write().sheet(0), kScl);
    ASSERT_EQ(scl.size(), c.written ? 1u : 0u) << c.zoom;
    if (c.written) {
      EXPECT_EQ(scl[0].u16(0), c.zoom);
      EXPECT_EQ(scl[0].u16(2), 100);
    }
  }
}

TEST_F(SheetRecordsTest, Panes) {
  model::CWorksheet& sheet = addSheet();
  model::CPane& pane = sheet.WorksheetWindow.Pane;
  pane.FrozenColumns = 2;
  pane.FrozenRows = 1;
  pane.SplitVerticalX = 72;
  pane.SplitHorizontalY = 36;
  pane.ScrollRow = 5;
  pane.ScrollColumn = 4;
  pane.ActivePaneID = 2;
  pane.Type = model::xlPaneFrozen;
  EXPECT_EQ(single(write().sheet(0), kPane).body, (Bytes{2, 0, 1, 0, 5, 0, 4, 0, 2, 0}));
  pane.Type = model::xlPaneSplit;
  EXPECT_EQ(single(write().sheet(0), kPane).body, (Bytes{0xA0, 0x05, 0xD0, 0x02, 5, 0, 4, 0, 2, 0}));
  pane.Type = 3;  // no pane the format knows
  EXPECT_TRUE(withId(write().sheet(0), kPane).empty());
}

TEST_F(SheetRecordsTest, LongListsGoOnInFurtherRecords) {
  model::CWorksheet& sheet = addSheet();
  for (int i = 0; i < 2000; ++i) {
    model::CMergedCell m;
    m.FirstRow = 2 * i;
    m.LastRow = 2 * i + 1;
    m.FirstCol = 256 + 1;  // columns keep their low 8 bits
    m.LastCol = 3;
    sheet.MergedCells.append(m);
    model::CHPageBreak h;
    h.Row = i;
    sheet.HPageBreaks.append(h);
  }
  WrittenFile file = write();
  Records merged = withId(file.sheet(0), kMergedCells);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].u16(0), 1027);
  EXPECT_EQ(merged[0].body.size(), 2u + 8 * 1027);
  EXPECT_EQ(merged[1].u16(0), 973);
  EXPECT_EQ(merged[1].body.size(), 2u + 8 * 973);
  EXPECT_EQ(Bytes(merged[1].body.begin() + 2, merged[1].body.begin() + 10),
            (Bytes{0x06, 0x08, 0x07, 0x08, 1, 0, 3, 0}));  // range 1027: rows 2054 and 2055

  Records breaks = withId(file.sheet(0), kHPageBreaks);
  ASSERT_EQ(breaks.size(), 2u);
  EXPECT_EQ(breaks[0].u16(0), 1370);
  EXPECT_EQ(breaks[0].body.size(), 2u + 6 * 1370);
  EXPECT_EQ(breaks[1].u16(0), 630);
  EXPECT_EQ(Bytes(breaks[1].body.begin() + 2, breaks[1].body.begin() + 8), (Bytes{0x5A, 0x05, 0, 0, 255, 0}));
  for (const Records& s : file.substreams) {
    for (const Record& r : s) EXPECT_LE(r.body.size(), 8224u);
  }
  // Readers take the ranges and breaks of every record, in order.
  auto read = std::make_shared<CQvornCtrl>();
  ASSERT_TRUE(read->Read(automation::Variant::bstr(text::utf8ToUtf16(path.string()))).ok());
  const model::CWorksheet& back = read->workbook.Worksheets.at(0);
  ASSERT_EQ(back.MergedCells.size(), 2000u);
  EXPECT_EQ(back.MergedCells.at(1999).FirstRow, 3998);
  EXPECT_EQ(back.MergedCells.at(1999).FirstCol, 1);
  ASSERT_EQ(back.HPageBreaks.size(), 2000u);
  EXPECT_EQ(back.HPageBreaks.at(1999).Row, 1999);
  const char* script =
      "import sys, xlrd\n"
      "s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0)\n"
      "print(len(s.merged_cells), len(s.horizontal_page_breaks))\n";
  qvorn::testing::CommandResult xlrd = qvorn::testing::runPython(path.parent_path(), script, {path.string()});
  EXPECT_EQ(xlrd.output, "2000 2000\n");
}

}  // namespace
}  // namespace qvorn::biff::testing
