#include "model/workbook_view.h"

namespace qvorn::model {

SheetTabs sheetTabs(const CWorkbook& workbook) {
  SheetTabs tabs;
  std::size_t count = workbook.Worksheets.size();
  if (count == 0) return tabs;
  tabs.visibility.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::int32_t v = workbook.Worksheets.at(i).Visible;
    if (v != xlSheetHidden && v != xlSheetVeryHidden) {
      if (v != xlSheetVisible) tabs.mended = true;
      v = xlSheetVisible;
    }
    tabs.visibility.push_back(v);
  }
  bool anyVisible = false;
  for (std::size_t i = 0; i < count; ++i) anyVisible = anyVisible || tabs.visible(i);
  if (!anyVisible) {
    tabs.visibility[0] = xlSheetVisible;
    tabs.mended = true;
  }

  const CWorkbookWindow& window = workbook.WorkbookWindow;
  std::size_t wanted = window.SelectedWorksheet < 0 ? 0 : static_cast<std::size_t>(window.SelectedWorksheet);
  if (wanted >= count) wanted = count - 1;
  tabs.active = wanted;
  if (!tabs.visible(wanted)) {
    std::size_t after = wanted;
    while (after < count && !tabs.visible(after)) ++after;
    std::size_t before = wanted;
    while (before > 0 && !tabs.visible(before)) --before;
    tabs.active = after < count ? after : before;
  }
  if (tabs.active != static_cast<std::size_t>(window.SelectedWorksheet)) tabs.mended = true;

  std::size_t first = window.FirstSheet < 0 ? 0 : static_cast<std::size_t>(window.FirstSheet);
  tabs.first = first > tabs.active ? tabs.active : first;

  tabs.selected.assign(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    bool grouped = workbook.Worksheets.at(i).WorksheetWindow.TabSelected != 0 && tabs.visible(i);
    tabs.selected[i] = i == tabs.active || grouped;
    if (tabs.selected[i]) ++tabs.selectedCount;
  }
  return tabs;
}

}  // namespace qvorn::model
