// Window and outline records of a sheet: WINDOW2, PANE, SELECTION, SCL, GUTS, WSBOOL
// (whose bits reach the window, the outline settings, the page setup, the worksheet and,
// in BIFF3 and BIFF4, the workbook) and SHEETEXT with the tab colour.

#include <algorithm>

#include "biff/sheet_record_handlers.h"

namespace qvorn::biff {

namespace {

std::int32_t bit(std::uint32_t flags, unsigned n) { return static_cast<std::int32_t>((flags >> n) & 1); }

// The WINDOW2 flags that BIFF3 to BIFF8 share. A frozen flag marks the pane frozen; a
// clear one leaves the pane as it was.
void applyWindowFlags(model::CWorksheetWindow& window, std::uint16_t flags) {
  window.DisplayFormulas = bit(flags, 0);
  window.DisplayGridlines = bit(flags, 1);
  window.DisplayHeadings = bit(flags, 2);
  if (bit(flags, 3)) window.Pane.Type = model::xlPaneFrozen;
  window.DisplayZeros = bit(flags, 4);
  window.UseAutomaticGridlineColor = bit(flags, 5);
  window.DisplayOutline = bit(flags, 7);
  window.View = bit(flags, 11) ? model::xlPageBreakPreview : model::xlNormalView;
  window.TabSelected = bit(flags, 9);
}

// BIFF2: one byte per option, and the gridline colour as RGB.
void readBiff2Window(const BodyReader& body, model::CWorksheetWindow& window) {
  auto isSet = [&](std::size_t at) { return body.u8(at) == 1 ? 1 : 0; };
  window.DisplayFormulas = isSet(0);
  window.DisplayGridlines = isSet(1);
  window.DisplayHeadings = isSet(2);
  if (isSet(3)) window.Pane.Type = model::xlPaneFrozen;
  window.DisplayZeros = isSet(4);
  window.ScrollRow = body.u16(5);
  window.ScrollColumn = body.u16(7);
  window.UseAutomaticGridlineColor = isSet(9);
  window.GridlineColorIndex = model::NearestColorIndex(body.i32(10));
}

void onWindow2(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  BodyReader body = c.body();
  model::CWorksheetWindow& window = sheet->WorksheetWindow;
  if (c.recordId() == 0x003E) {
    readBiff2Window(body, window);
    window.TabSelected = 1;  // the only sheet
    return;
  }
  applyWindowFlags(window, body.u16(0));
  // Before BIFF5 a file's tab flags are not kept: the first sheet, the active one, is the
  // selected tab.
  if (c.fileFormat < xlExcel50) window.TabSelected = c.currentSheet == 0 ? 1 : 0;
  window.ScrollRow = body.u16(2);
  window.ScrollColumn = body.u16(4);
  if (!c.biff8()) {
    window.GridlineColorIndex = model::NearestColorIndex(body.i32(6));
    return;
  }
  window.GridlineColorIndex = body.u16(6);
  // A chart sheet's WINDOW2 ends before the zoom fields; the zooms then keep their values.
  if (body.has(10, 2)) window.PageBreakPreviewZoom = body.i16(10);
  if (body.has(12, 2)) window.NormalViewZoom = body.i16(12);
}

// Frozen panes count rows and columns; any other pane is a split at positions in twips.
void onPane(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  BodyReader body = c.body();
  model::CPane& pane = sheet->WorksheetWindow.Pane;
  std::uint16_t x = body.u16(0), y = body.u16(2);
  if (pane.Type == model::xlPaneFrozen) {
    pane.FrozenColumns = x;
    pane.FrozenRows = y;
  } else {
    pane.Type = model::xlPaneSplit;
    pane.SplitVerticalX = x / 20;
    pane.SplitHorizontalY = y / 20;
  }
  pane.ScrollRow = body.u16(4);
  pane.ScrollColumn = body.u16(6);
  pane.ActivePaneID = body.u16(8);
}

// The active cell and the selected ranges of one pane. A later SELECTION of the same
// pane replaces the earlier one; ranges are taken as far as the body holds them.
void onSelection(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  BodyReader body = c.body();
  constexpr std::size_t kRangesAt = 9, kRangeBytes = 6;
  if (!sheet || !body.has(0, kRangesAt)) return;
  model::CSelection selection;
  selection.Pane = body.u8(0) & 3;
  selection.ActiveRow = body.u16(1);
  selection.ActiveColumn = body.u16(3);
  selection.ActiveRange = body.u16(5);
  std::size_t count = std::min<std::size_t>(body.u16(7), (body.size() - kRangesAt) / kRangeBytes);
  selection.Ranges.clear();
  selection.Ranges.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = kRangesAt + i * kRangeBytes;
    model::CSelectionRange range{body.u16(at), body.u16(at + 2), body.u8(at + 4), body.u8(at + 5)};
    if (range.LastRow < range.FirstRow) std::swap(range.FirstRow, range.LastRow);
    if (range.LastColumn < range.FirstColumn) std::swap(range.FirstColumn, range.LastColumn);
    selection.Ranges.push_back(range);
  }
  // A selection always has a range; without one the active cell is it.
  if (selection.Ranges.empty()) {
    selection.Ranges.push_back({selection.ActiveRow, selection.ActiveRow, selection.ActiveColumn, selection.ActiveColumn});
  }
  if (selection.ActiveRange < 0 || static_cast<std::size_t>(selection.ActiveRange) >= selection.Ranges.size()) {
    selection.ActiveRange = 0;
  }
  // A1 alone is what a pane without a selection shows: it is not kept.
  model::CSelection plain;
  plain.Pane = selection.Pane;
  std::vector<model::CSelection>& kept = sheet->WorksheetWindow.Selections;
  std::erase_if(kept, [&](const model::CSelection& old) { return old.Pane == selection.Pane; });
  if (selection != plain) kept.push_back(std::move(selection));
}

// SHEETEXT (BIFF8): a 12-byte future-record header, the size of the rest, the tab's
// palette index in 7 bits (0x7F: no colour), and in the longer form a colour that may
// instead be given as RGB; RGB is kept with the nearest palette index, a theme colour
// keeps the plain index.
void onSheetExt(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  BodyReader body = c.body();
  if (!sheet || !c.biff8() || !body.has(16, 4)) return;
  std::int32_t index = static_cast<std::int32_t>(body.u32(16) & 0x7F);
  std::int32_t exact = model::CTab::kNoExactColor;
  constexpr std::uint32_t kLongForm = 0x28;
  if (body.u32(12) >= kLongForm && body.has(24, 8)) {
    std::uint32_t type = body.u32(24);
    if (type == 1) index = static_cast<std::int32_t>(body.u32(28) & 0x7F);
    if (type == 2) {
      exact = static_cast<std::int32_t>(body.u32(28) & 0xFFFFFF);
      index = model::NearestColorIndex(exact);
    }
  }
  const bool coloured = model::CTab::isColorIndex(index);
  sheet->Tab.ColorIndex = coloured ? index : model::CTab::xlColorIndexNone;
  sheet->Tab.ExactColor = coloured ? exact : model::CTab::kNoExactColor;
}

void onScl(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  std::uint16_t numerator = c.body().u16(0), denominator = c.body().u16(2);
  if (sheet && denominator != 0) sheet->Zoom = numerator * 100 / denominator;
}

void onGuts(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  BodyReader body = c.body();
  model::COutlineSettings& outline = sheet->OutlineSettings;
  outline.RowOutlinesWidth = body.u16(0);
  outline.ColumnOutlinesHeight = body.u16(2);
  outline.VisibleRowLevels = body.u16(4);
  outline.VisibleColumnLevels = body.u16(6);
}

constexpr std::uint16_t kDoNotSaveLinkValues = 0x0200;  // BIFF3 and BIFF4 only

void onWsBool(ReaderContext& c) {
  std::uint16_t flags = c.body().u16(0);
  if (c.fileFormat == xlExcel30 || c.fileFormat == xlExcel40) {
    c.workbook.SaveLinkValues = (flags & kDoNotSaveLinkValues) == 0 ? 1 : 0;
  }
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  sheet->WorksheetWindow.DisplayAutoPageBreak = bit(flags, 0);
  model::COutlineSettings& outline = sheet->OutlineSettings;
  outline.AutomaticStyles = bit(flags, 5);
  outline.SummaryRow = bit(flags, 6) ? model::xlOutlineBelow : model::xlOutlineAbove;
  outline.SummaryColumn = bit(flags, 7) ? model::xlOutlineRight : model::xlOutlineLeft;
  sheet->PageSetup.PrintZoom = bit(flags, 8) ? model::xlFitToPages : model::xlScale;
  sheet->TransitionExpEval = bit(flags, 14);
  sheet->TransitionFormEntry = bit(flags, 15);
  if (bit(flags, 4)) notePassedOver(c, model::ContentKind::DialogSheet);
}

}  // namespace

void addSheetWindowHandlers(HandlerTable& table) {
  table[0x003E] = onWindow2;
  table[0x023E] = onWindow2;
  table[0x0041] = onPane;
  table[0x001D] = onSelection;
  table[0x0862] = onSheetExt;
  table[0x00A0] = onScl;
  table[0x0080] = onGuts;
  table[0x0081] = onWsBool;
}

}  // namespace qvorn::biff
