#pragma once

// The file names of a workbook written as one CSV per sheet: "<stem>.<sheet>.csv". A
// sheet name may hold anything a file name must not: path separators, "..", control
// characters, the characters other systems refuse (:*?"<>|); those become "_", so every
// name stays a plain name inside the folder it is written to.

#include <string>
#include <string_view>
#include <vector>

namespace qvorn::csv {

// The sheet name (UTF-8) as a part of a file name: never empty (`fallback` stands in for
// an empty one), no separator, no control character, no dot at either end or beside
// another, at most kMostNameBytes bytes (cut between characters).
inline constexpr std::size_t kMostNameBytes = 120;
std::string safeFileNamePart(std::string_view sheetName, std::string_view fallback);

// One file name per sheet, in order, unique even on a file system that ignores case:
// a later sheet whose name comes out the same gets "-2", "-3", ...
std::vector<std::string> sheetFileNames(std::string_view stem, const std::vector<std::string>& sheetNames);

}  // namespace qvorn::csv
