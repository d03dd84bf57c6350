#pragma once

// Which stream of a compound document holds the workbook: the first stream of the root
// storage, in the storage's own listing order, whose whole name is "Book" (BIFF5 and
// BIFF7) or "Workbook" (BIFF8). Names are compared without regard to letter case, as
// the compound file format compares them, since real producers write "BOOK" or
// "WORKBOOK" and spreadsheet programs open those files.

#include <string_view>
#include <vector>

#include "platform/cfb/compound_file.h"

namespace qvorn::biff {

inline constexpr std::u16string_view kBookStreamName = u"Book";
inline constexpr std::u16string_view kWorkbookStreamName = u"Workbook";

// Null when no stream qualifies.
const cfb::DirectoryEntry* findWorkbookStream(const std::vector<cfb::DirectoryEntry>& rootElements);

}  // namespace qvorn::biff
