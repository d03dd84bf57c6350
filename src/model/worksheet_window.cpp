#include "model/worksheet_window.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

std::int32_t CWorksheetWindow::gridlineColor() const {
  return colorOrFallback(GridlineColorIndex, kAutomaticGridlineColor);
}

void CWorksheetWindow::setGridlineColor(std::int32_t rgb) { GridlineColorIndex = NearestColorIndex(rgb); }

const ClassInfo& CWorkbookWindow::automationClass() {
  using W = CWorkbookWindow;
  static const ClassInfo info = ClassBuilder<W>("WorkbookWindow")
                                    .boolField(1, "Visible", &W::Visible)
                                    .field(2, "WindowState", &W::WindowState, {.typeName = "XlWindowState"})
                                    .boolField(3, "DisplayHorizontalScrollBar", &W::DisplayHorizontalScrollBar)
                                    .boolField(4, "DisplayVerticalScrollBar", &W::DisplayVerticalScrollBar)
                                    .boolField(5, "DisplayWorkbookTabs", &W::DisplayWorkbookTabs)
                                    .field(6, "TabRatio", &W::TabRatio)
                                    .field(7, "SelectedWorksheet", &W::SelectedWorksheet)
                                    .field(8, "Left", &W::Left)
                                    .field(9, "Top", &W::Top)
                                    .field(10, "Width", &W::Width)
                                    .field(11, "Height", &W::Height)
                                    .build();
  return info;
}

const ClassInfo& CPane::automationClass() {
  static const ClassInfo info = ClassBuilder<CPane>("Pane")
                                    .field(0, "Type", &CPane::Type, {.typeName = "XlPaneType"})
                                    .field(1, "ActivePaneID", &CPane::ActivePaneID)
                                    .field(2, "FrozenRows", &CPane::FrozenRows)
                                    .field(3, "FrozenColumns", &CPane::FrozenColumns)
                                    .field(4, "SplitHorizontalY", &CPane::SplitHorizontalY)
                                    .field(5, "SplitVerticalX", &CPane::SplitVerticalX)
                                    .field(6, "ScrollRow", &CPane::ScrollRow)
                                    .field(7, "ScrollColumn", &CPane::ScrollColumn)
                                    .build();
  return info;
}

const ClassInfo& CWorksheetWindow::automationClass() {
  using W = CWorksheetWindow;
  static const ClassInfo info =
      ClassBuilder<W>("WorksheetWindow")
          .boolField(1, "DisplayFormulas", &W::DisplayFormulas)
          .boolField(2, "DisplayGridlines", &W::DisplayGridlines)
          .boolField(3, "DisplayHeadings", &W::DisplayHeadings)
          .boolField(4, "DisplayAutoPageBreak", &W::DisplayAutoPageBreak)
          .boolField(5, "DisplayZeros", &W::DisplayZeros)
          .boolField(6, "UseAutomaticGridlineColor", &W::UseAutomaticGridlineColor)
          .boolField(7, "DisplayOutline", &W::DisplayOutline)
          .field(8, "View", &W::View, {.typeName = "XlWindowView"})
          .field(9, "ScrollRow", &W::ScrollRow)
          .field(10, "ScrollColumn", &W::ScrollColumn)
          .field(11, "GridlineColorIndex", &W::GridlineColorIndex)
          .property(
              12, "GridlineColor", VT_I4, "I4", {}, [](W& w, Args) { return Variant::i4(w.gridlineColor()); },
              [](W& w, Args, const Variant& value) { w.setGridlineColor(coerceToI4(value)); })
          .field(13, "NormalViewZoom", &W::NormalViewZoom)
          .field(14, "PageBreakPreviewZoom", &W::PageBreakPreviewZoom)
          .object(15, "Pane", "IPane*", &W::Pane)
          .build();
  return info;
}

const ClassInfo& COutlineSettings::automationClass() {
  using O = COutlineSettings;
  static const ClassInfo info = ClassBuilder<O>("OutlineSettings")
                                    .boolField(1, "AutomaticStyles", &O::AutomaticStyles)
                                    .field(2, "SummaryRow", &O::SummaryRow, {.typeName = "XlSummayRowLocation"})
                                    .field(3, "SummaryColumn", &O::SummaryColumn,
                                           {.typeName = "XlSummayColLocation"})
                                    .field(4, "RowOutlinesWidth", &O::RowOutlinesWidth)
                                    .field(5, "ColumnOutlinesHeight", &O::ColumnOutlinesHeight)
                                    .field(6, "VisibleRowLevels", &O::VisibleRowLevels)
                                    .field(7, "VisibleColumnLevels", &O::VisibleColumnLevels)
                                    .build();
  return info;
}

}  // namespace qvorn::model
