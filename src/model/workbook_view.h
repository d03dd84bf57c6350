#pragma once

// The sheet tabs as a file shows them: which sheets are visible, which one is active and
// which tab comes first. A program opens no file whose sheets are all hidden or whose
// active sheet is hidden, so the writers take these values from here, mended where the
// model holds such a state.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/workbook.h"

namespace qvorn::model {

struct SheetTabs {
  std::vector<std::int32_t> visibility;  // XlSheetVisibility of each sheet
  std::vector<bool> selected;            // tab selected: the active one and any grouped with it
  std::size_t active = 0;                // a visible sheet
  std::size_t first = 0;                 // the first tab shown, not after the active one
  std::size_t selectedCount = 0;
  bool mended = false;                   // the model's values were changed to make this

  bool visible(std::size_t sheet) const { return visibility[sheet] == xlSheetVisible; }
};

// The tabs of the workbook's sheets; a workbook without sheets gives empty lists. Every
// sheet all hidden: the first becomes visible. A hidden or missing active sheet: the first
// visible one after it, else before it, becomes active. A visibility outside the three
// values counts as visible.
SheetTabs sheetTabs(const CWorkbook& workbook);

}  // namespace qvorn::model
