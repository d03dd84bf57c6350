#include "conversion_report.h"

#include <cstdio>

namespace qvorn::cli {

void reportConversionWarnings(const std::string& input, const CWorkbook& workbook, OutputFormat format) {
  for (const std::string& warning : conversionWarnings(workbook, format)) {
    std::fprintf(stderr, "qvorn: %s: %s%s\n", input.c_str(), kWarningMark, warning.c_str());
  }
}

}  // namespace qvorn::cli
