/*
 * Makes one file name per sheet: safeFileNamePart replaces what a name must not hold, and
 * sheetFileNames then numbers the names that come out the same.
 */
#include "csv/sheet_file_names.h"

#include <set>
#include <string_view>

namespace qvorn::csv {

namespace {

// The byte is unsigned, so those of UTF-8 characters, 0x80 and up, do not count as below 0x20 and
// pass.
bool refused(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string safeFileNamePart(std::string_view sheetName, std::string_view fallback) {
  std::string part;
  std::size_t size = sheetName.size();
  if (size > kMostNameBytes) {
    size = kMostNameBytes;
    // Back to the start of a character: never half of a UTF-8 sequence.
    while (size > 0 && (static_cast<unsigned char>(sheetName[size]) & 0xC0) == 0x80) --size;
  }
  for (std::size_t i = 0; i < size; ++i) {
    auto c = static_cast<unsigned char>(sheetName[i]);
    part += refused(c) ? '_' : static_cast<char>(c);
  }
  // A dot at an end or beside another would make "..", or a name that reads as hidden.
  for (std::size_t i = 0; i < part.size(); ++i) {
    // Neighbours are looked up in sheetName, since in part an earlier dot may already be replaced:
    // a..b becomes a__b.
    bool besideDot = (i > 0 && sheetName[i - 1] == '.') || (i + 1 < part.size() && sheetName[i + 1] == '.');
    if (part[i] == '.' && (i == 0 || i + 1 == part.size() || besideDot)) part[i] = '_';
  }
  return part.empty() ? std::string(fallback) : part;
}

std::vector<std::string> sheetFileNames(std::string_view stem, const std::vector<std::string>& sheetNames) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (std::size_t i = 0; i < sheetNames.size(); ++i) {
    std::string part = safeFileNamePart(sheetNames[i], "Sheet" + std::to_string(i + 1));
    std::string name = std::string(stem) + "." + part + ".csv";
    // taken holds lower-case names, the result keeps its case: Data and DATA under the stem book
    // give book.Data.csv and book.DATA-2.csv.
    for (int n = 2; !taken.insert(lowerAscii(name)).second; ++n) {
      name = std::string(stem) + "." + part + "-" + std::to_string(n) + ".csv";
    }
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace qvorn::csv
