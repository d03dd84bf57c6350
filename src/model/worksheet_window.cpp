#include "model/worksheet_window.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

std::int32_t CWorksheetWindow::gridlineColor() const {
  return colorOrFallback(GridlineColorIndex, kAutomaticGridlineColor);
}

void CWorksheetWindow::setGridlineColor(std::int32_t rgb) { GridlineColorIndex = NearestColorIndex(rgb); }

std::uint8_t CWorksheetWindow::activePane() const {
  auto pane = static_cast<std::uint8_t>(Pane.ActivePaneID & 3);
  return Pane.Type != xlPaneNone && showsPane(pane) ? pane : std::uint8_t{3};
}

bool CWorksheetWindow::showsPane(std::uint8_t pane) const {
  bool frozen = Pane.Type == xlPaneFrozen, split = Pane.Type == xlPaneSplit;
  bool right = (frozen && Pane.FrozenColumns > 0) || (split && Pane.SplitVerticalX > 0);
  bool below = (frozen && Pane.FrozenRows > 0) || (split && Pane.SplitHorizontalY > 0);
  switch (pane) {
    case 0: return right && below;
    case 1: return right;
    case 2: return below;
    case 3: return true;
    default: return false;
  }
}

std::vector<CSelection> CWorksheetWindow::selectionsShown() const {
  std::vector<CSelection> shown;
  for (const CSelection& s : Selections) {
    if (showsPane(s.Pane)) shown.push_back(s);
  }
  if (!activeSelection()) shown.emplace_back().Pane = activePane();
  return shown;
}

const CSelection* CWorksheetWindow::activeSelection() const {
  std::uint8_t pane = activePane();
  for (const CSelection& s : Selections) {
    if (s.Pane == pane) return &s;
  }
  return nullptr;
}

CSelection& CWorksheetWindow::activeSelectionForUpdate() {
  std::uint8_t pane = activePane();
  for (CSelection& s : Selections) {
    if (s.Pane == pane) return s;
  }
  CSelection& added = Selections.emplace_back();
  added.Pane = pane;
  return added;
}

namespace {

bool holds(const CSelectionRange& r, std::int32_t row, std::int32_t column) {
  return row >= r.FirstRow && row <= r.LastRow && column >= r.FirstColumn && column <= r.LastColumn;
}

}  // namespace

void CWorksheetWindow::setActiveCell(std::int32_t row, std::int32_t column) {
  CSelection& s = activeSelectionForUpdate();
  s.ActiveRow = row;
  s.ActiveColumn = column;
  for (std::size_t i = 0; i < s.Ranges.size(); ++i) {
    if (holds(s.Ranges[i], row, column)) {
      s.ActiveRange = static_cast<std::int32_t>(i);
      return;
    }
  }
  s.Ranges = {CSelectionRange{row, row, column, column}};
  s.ActiveRange = 0;
}

void CWorksheetWindow::setSelectedRanges(std::vector<CSelectionRange> ranges) {
  if (ranges.empty()) return;
  CSelection& s = activeSelectionForUpdate();
  s.Ranges = std::move(ranges);
  for (std::size_t i = 0; i < s.Ranges.size(); ++i) {
    if (holds(s.Ranges[i], s.ActiveRow, s.ActiveColumn)) {
      s.ActiveRange = static_cast<std::int32_t>(i);
      return;
    }
  }
  s.ActiveRow = s.Ranges.front().FirstRow;
  s.ActiveColumn = s.Ranges.front().FirstColumn;
  s.ActiveRange = 0;
}

namespace {

constexpr std::int32_t kLastRow = 65535;
constexpr std::int32_t kLastColumn = 255;

std::int32_t checkedIndex(const Variant& value, std::int32_t last, const char* what) {
  std::int32_t index = coerceToI4(value);
  if (index < 0 || index > last) throw AutomationError(E_INVALIDARG, std::string(what) + " lies outside the sheet");
  return index;
}

}  // namespace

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
                                    .field(12, "FirstSheet", &W::FirstSheet)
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
          .boolField(16, "TabSelected", &W::TabSelected)
          .property(
              17, "ActiveRow", VT_I4, "I4", {},
              [](W& w, Args) {
                const CSelection* s = w.activeSelection();
                return Variant::i4(s ? s->ActiveRow : 0);
              },
              [](W& w, Args, const Variant& value) {
                const CSelection* s = w.activeSelection();
                w.setActiveCell(checkedIndex(value, kLastRow, "ActiveRow"), s ? s->ActiveColumn : 0);
              })
          .property(
              18, "ActiveColumn", VT_I4, "I4", {},
              [](W& w, Args) {
                const CSelection* s = w.activeSelection();
                return Variant::i4(s ? s->ActiveColumn : 0);
              },
              [](W& w, Args, const Variant& value) {
                const CSelection* s = w.activeSelection();
                w.setActiveCell(s ? s->ActiveRow : 0, checkedIndex(value, kLastColumn, "ActiveColumn"));
              })
          .property(
              19, "RangeSelection", VT_BSTR, "BSTR", {},
              [](W& w, Args) {
                const CSelection* s = w.activeSelection();
                return ansiToBstr(s ? selectionText(s->Ranges) : std::string("A1"));
              },
              [](W& w, Args, const Variant& value) {
                auto ranges = parseSelectionText(bstrToAnsi(value));
                if (!ranges) throw AutomationError(E_INVALIDARG, "RangeSelection names no cells of the sheet");
                w.setSelectedRanges(std::move(*ranges));
              })
          .build();
  return info;
}

const ClassInfo& CTab::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CTab>("Tab")
          .property(
              1, "ColorIndex", VT_I4, "I4", {}, [](CTab& t, Args) { return Variant::i4(t.ColorIndex); },
              [](CTab& t, Args, const Variant& value) {
                std::int32_t index = coerceToI4(value);
                if (!CTab::isColorIndex(index) && index != CTab::xlColorIndexNone) {
                  throw AutomationError(E_INVALIDARG, "a tab colour is a palette index from 8 to 63");
                }
                t.ColorIndex = index;
                t.ExactColor = CTab::kNoExactColor;
              })
          // No colour reads 0; a negative colour takes the colour away. A colour is kept
          // exactly, with the nearest palette index beside it.
          .property(
              2, "Color", VT_I4, "I4", {},
              [](CTab& t, Args) {
                return Variant::i4(t.hasExactColor() ? t.ExactColor : colorOrFallback(t.ColorIndex, 0));
              },
              [](CTab& t, Args, const Variant& value) {
                std::int32_t rgb = coerceToI4(value);
                t.ColorIndex = rgb < 0 ? CTab::xlColorIndexNone : NearestColorIndex(rgb & 0xFFFFFF);
                t.ExactColor = rgb < 0 ? CTab::kNoExactColor : rgb & 0xFFFFFF;
              })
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
