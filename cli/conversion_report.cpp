#include "conversion_report.h"

#include <cstdio>

namespace qvorn::cli {

void reportConversionWarnings(const std::string& input, const CWorkbook& workbook, OutputFormat format,
                              const WriteLosses& losses) {
  for (const std::string& warning : conversionWarnings(workbook, format, losses)) {
    std::fprintf(stderr, "qvorn: %s: %s%s\n", input.c_str(), kWarningMark, warning.c_str());
  }
}

}  // namespace qvorn::cli
