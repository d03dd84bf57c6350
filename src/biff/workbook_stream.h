#pragma once

// Which stream of a compound document holds the workbook: a stream of the root storage
// whose whole name is "Workbook" (BIFF8) or "Book" (BIFF5 and BIFF7). A document holding
// both ("Excel 97 & 5.0/95" files, dual-stream exports) is read from "Workbook": the
// older copy is limited to 16,384 rows a sheet and to 8-bit text. Among streams of one
// name the first in the storage's own listing order counts. Names are compared without
// regard to letter case, as the compound file format compares them, since real
// producers write "BOOK" or "WORKBOOK" and spreadsheet programs open those files.

#include <string_view>
#include <vector>

#include "platform/cfb/compound_file.h"

namespace qvorn::biff {

inline constexpr std::u16string_view kBookStreamName = u"Book";
inline constexpr std::u16string_view kWorkbookStreamName = u"Workbook";

// Null when no stream qualifies.
const cfb::DirectoryEntry* findWorkbookStream(const std::vector<cfb::DirectoryEntry>& rootElements);

// Whether the document holds a Visual Basic project beside the workbook: the storage
// "_VBA_PROJECT_CUR" (Excel 97 on) or "_VBA_PROJECT" (Excel 5 and 95).
bool holdsVbaProject(const std::vector<cfb::DirectoryEntry>& rootElements);

}  // namespace qvorn::biff
