#pragma once

// What a read gave, as text two reads can be compared by: every cell with its slot,
// stored position, type, value type and bits, format and formula mark, the shared
// strings in order with their use count, the workbook's calculation settings, and the
// SpreadsheetML export (styles, layout, comments, hyperlinks, formulas).

#include <string>

#include "control/qvorn_ctrl.h"

namespace qvorn::testing {

std::string readDigest(CQvornCtrl& control);

}  // namespace qvorn::testing
