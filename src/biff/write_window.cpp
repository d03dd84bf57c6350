// How a worksheet was displayed: WINDOW2, SCL for a zoom other than 100%, PANE for
// frozen or split panes, a SELECTION per pane shown, and SHEETEXT for a coloured tab.

#include <algorithm>

#include "biff/field_values.h"
#include "biff/writer_context.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kWindow2 = 0x023E;
constexpr std::uint16_t kScl = 0x00A0;
constexpr std::uint16_t kPane = 0x0041;
constexpr std::uint16_t kSelection = 0x001D;
constexpr std::uint16_t kSheetExt = 0x0862;

void writeWindow2(WriterContext& c) {
  const model::CWorksheetWindow& w = c.sheet().WorksheetWindow;
  std::uint16_t flags = 0x0400;
  if (w.DisplayFormulas != 0) flags |= 0x0001;
  if (w.DisplayGridlines != 0) flags |= 0x0002;
  if (w.DisplayHeadings != 0) flags |= 0x0004;
  if (w.Pane.Type == model::xlPaneFrozen) flags |= 0x0008;
  if (w.DisplayZeros != 0) flags |= 0x0010;
  if (w.UseAutomaticGridlineColor != 0) flags |= 0x0020;
  if (w.DisplayOutline != 0) flags |= 0x0080;
  if (c.tabs.selected[c.sheetIndex]) flags |= 0x0200;
  if (w.View == model::xlPageBreakPreview) flags |= 0x0800;
  c.body()
      .u16(flags)
      .u16(low16(w.ScrollRow))
      .u16(low16(w.ScrollColumn))
      .u16(low16(w.GridlineColorIndex))
      .u16(0)
      .u16(low16(w.PageBreakPreviewZoom))
      .u16(low16(w.NormalViewZoom))
      .u32(0);
  c.write(kWindow2);
}

// Frozen panes count rows and columns, split panes measure points (written in twips).
// A pane type the format does not know gets no record.
void writePane(WriterContext& c) {
  const model::CPane& pane = c.sheet().WorksheetWindow.Pane;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  if (pane.Type == model::xlPaneFrozen) {
    x = low16(pane.FrozenColumns);
    y = low16(pane.FrozenRows);
  } else if (pane.Type == model::xlPaneSplit) {
    x = scaledTo16(std::int64_t{pane.SplitVerticalX}, 20);
    y = scaledTo16(std::int64_t{pane.SplitHorizontalY}, 20);
  } else {
    return;
  }
  c.body().u16(x).u16(y).u16(low16(pane.ScrollRow)).u16(low16(pane.ScrollColumn)).u16(low16(pane.ActivePaneID));
  c.write(kPane);
}

std::uint16_t rowOf(std::int32_t row) { return static_cast<std::uint16_t>(std::clamp(row, 0, 0xFFFF)); }
std::uint8_t columnOf(std::int32_t column) { return static_cast<std::uint8_t>(std::clamp(column, 0, 0xFF)); }

// Pane, active cell, the index of the range holding it, then the ranges, as many as
// the record holds.
void writeSelection(WriterContext& c, const model::CSelection& s) {
  constexpr std::size_t kFixedBytes = 9, kRangeBytes = 6;
  RecordBody& b = c.body();
  std::size_t count = std::min({s.Ranges.size(), (b.capacity() - kFixedBytes) / kRangeBytes, std::size_t{0xFFFF}});
  std::int32_t activeRange = s.ActiveRange >= 0 && static_cast<std::size_t>(s.ActiveRange) < count ? s.ActiveRange : 0;
  b.u8(s.Pane).u16(rowOf(s.ActiveRow)).u16(columnOf(s.ActiveColumn));
  b.u16(static_cast<std::uint16_t>(activeRange)).u16(static_cast<std::uint16_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const model::CSelectionRange& r = s.Ranges[i];
    b.u16(rowOf(r.FirstRow)).u16(rowOf(r.LastRow)).u8(columnOf(r.FirstColumn)).u8(columnOf(r.LastColumn));
  }
  c.write(kSelection);
}

}  // namespace

void writeSheetExtension(WriterContext& c) {
  const model::CTab& tab = c.sheet().Tab;
  if (!tab.hasColor()) return;
  auto index = static_cast<std::uint32_t>(tab.ColorIndex);
  // The long form, whose colour is the palette index again or the exact colour as RGB
  // (its bytes R, G, B, then an opaque alpha).
  constexpr std::uint32_t kSize = 0x28;
  constexpr std::uint32_t kIndexedColor = 1;
  constexpr std::uint32_t kRgbColor = 2;
  constexpr std::uint32_t kCondFmtCalc = 0x80;
  const bool exact = tab.hasExactColor();
  c.body()
      .u16(kSheetExt)
      .u16(0)
      .u32(0)
      .u32(0)
      .u32(kSize)
      .u32(index)
      .u32(index | kCondFmtCalc)
      .u32(exact ? kRgbColor : kIndexedColor)
      .u32(exact ? (static_cast<std::uint32_t>(tab.ExactColor) & 0xFFFFFF) | 0xFF000000u : index)
      .f64(0.0);
  c.write(kSheetExt);
}

void writeWindow(WriterContext& c) {
  writeWindow2(c);
  std::uint16_t zoom = low16(c.sheet().Zoom);
  if (zoom != 0 && zoom != 100) {
    c.body().u16(zoom).u16(100);
    c.write(kScl);
  }
  writePane(c);
  for (const model::CSelection& s : c.sheet().WorksheetWindow.selectionsShown()) writeSelection(c, s);
}

}  // namespace qvorn::biff
