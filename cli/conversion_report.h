#pragma once

// A conversion's warnings (control/conversion_warnings.h) on stderr, one line each:
// "qvorn: INPUT: warning: ...". A batch's worker writes them the same way, and the
// batch summary lists them under the file (batch.h).

#include <string>

#include "control/conversion_warnings.h"
#include "control/qvorn_ctrl.h"

namespace qvorn::cli {

inline constexpr const char* kWarningMark = "warning: ";

void reportConversionWarnings(const std::string& input, const CWorkbook& workbook, OutputFormat format,
                              const WriteLosses& losses = {});

}  // namespace qvorn::cli
