#pragma once

// A sheet's charts as JSON, for `qvorn dump --all`.

#include <string>

#include "model/workbook.h"

namespace qvorn::cli {

// `, "sheet_type": N, "charts": [...]`: each chart's groups (type, grouping, 3-D), title, series with their
// references' texts and cached values, axes and legend.
void appendCharts(std::string& out, const CWorkbook& workbook, const model::CWorksheet& sheet);

}  // namespace qvorn::cli
