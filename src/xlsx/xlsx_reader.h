#pragma once

// readXlsx: an Office Open XML workbook (.xlsx, .xlsm, .xltx, .xltm) into the model that
// every writer serves. The package is opened once (ZIP directory, content types,
// relationships from _rels/.rels), the shared strings and styles are read, then every
// worksheet part, each streamed from its inflated bytes through the XML reader; no part
// is held whole. Formulas arrive as text and are compiled into the model's tokens in
// the workbook's link tables, their cached results kept as the cells' values.
//
// A package is untrusted input: the ZIP limits bound what it inflates to, the XML
// reader refuses DTDs and deep nesting, and every fault ends the read with one line
// naming the reason. What the model cannot hold (cells past its grid, formulas the
// compiler cannot express, parts it has no place for) is counted in the warnings.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/workbook.h"
#include "platform/zip/zip_limits.h"

namespace qvorn::xlsx {

struct XlsxReadOptions {
  zip::ZipLimits limits = zip::zipLimitsSetting();
  // The sheets are parsed on up to this many threads at once, with the same result as
  // one; 0 is one per processor for packages with 4 MiB of sheet XML and more.
  unsigned threads = 0;
};

struct XlsxReadResult {
  bool ok = false;
  std::string problem;                // why the package could not be read
  std::vector<std::string> warnings;  // what was left out, one line each (counted, not repeated)
  unsigned sheetThreads = 1;          // the threads the sheets were parsed on
};

// The file the workbook's FileName names. The workbook should be empty (ResetContent).
XlsxReadResult readXlsx(CWorkbook& workbook, const XlsxReadOptions& options = {});
// The same over a package already in memory.
XlsxReadResult readXlsxBytes(CWorkbook& workbook, std::span<const std::uint8_t> bytes,
                             const XlsxReadOptions& options = {});

// Whether the bytes start as a ZIP container does (a local header or an empty archive).
bool looksLikeZip(std::span<const std::uint8_t> head);

}  // namespace qvorn::xlsx
