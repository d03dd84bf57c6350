// How a worksheet was displayed: WINDOW2, SCL for a zoom other than 100%, PANE for
// frozen or split panes, and one fixed SELECTION.

#include "biff/field_values.h"
#include "biff/writer_context.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kWindow2 = 0x023E;
constexpr std::uint16_t kScl = 0x00A0;
constexpr std::uint16_t kPane = 0x0041;
constexpr std::uint16_t kSelection = 0x001D;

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
  if (c.workbook.WorkbookWindow.SelectedWorksheet == static_cast<std::int64_t>(c.sheetIndex)) flags |= 0x0200;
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

}  // namespace

void writeWindow(WriterContext& c) {
  writeWindow2(c);
  std::uint16_t zoom = low16(c.sheet().Zoom);
  if (zoom != 0 && zoom != 100) {
    c.body().u16(zoom).u16(100);
    c.write(kScl);
  }
  writePane(c);
  // Pane 3, the active cell A1, one range A1:A1.
  c.body().u8(3).u16(0).u16(0).u16(0).u16(1).u16(0).u16(0).u8(0).u8(0);
  c.write(kSelection);
}

}  // namespace qvorn::biff
