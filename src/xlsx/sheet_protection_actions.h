#pragma once

// sheetProtection's attribute for each action a protected sheet may allow, and whether
// the format takes the action as locked when the attribute is absent ("1" locks it).
// The writer and the reader share it.

#include "model/protection.h"

namespace qvorn::xlsx {

struct SheetProtectionAction {
  const char* name;
  model::SheetProtectionAllow action;
  bool lockedByDefault;
};

inline constexpr SheetProtectionAction kSheetProtectionActions[] = {
    {"formatCells", model::kAllowFormatCells, true},
    {"formatColumns", model::kAllowFormatColumns, true},
    {"formatRows", model::kAllowFormatRows, true},
    {"insertColumns", model::kAllowInsertColumns, true},
    {"insertRows", model::kAllowInsertRows, true},
    {"insertHyperlinks", model::kAllowInsertHyperlinks, true},
    {"deleteColumns", model::kAllowDeleteColumns, true},
    {"deleteRows", model::kAllowDeleteRows, true},
    {"selectLockedCells", model::kAllowSelectLockedCells, false},
    {"sort", model::kAllowSort, true},
    {"autoFilter", model::kAllowAutoFilter, true},
    {"pivotTables", model::kAllowPivotTables, true},
    {"selectUnlockedCells", model::kAllowSelectUnlockedCells, false},
};

}  // namespace qvorn::xlsx
