#pragma once

// Formula text as the model makes it ("=" and the A1 text) into the text a package's
// <f> and definedName elements hold: no "=", the later functions that older files keep
// as "_xlfn." names spelled the way this format has them built in, and only references
// the package can resolve. A reference into another file ("[Book.xls]Sheet!A1",
// "'dir\[Book.xls]Sheet'!A1", a name "Book.xls!Name") names the file by the number of
// its external link ("[1]Sheet!A1", "[1]!Name"); one into a file without a link or to a
// sheet the package does not hold makes the formula unwritable, as does the decoder's
// marker of a formula it could not read. A sheet the package renames (sheet_names.h) is
// named by its new name.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/workbook.h"
#include "xlsx/external_links.h"

namespace qvorn::xlsx {

// Whether the function is one this format has built in but the binary format keeps only
// as an "_xlfn." add-in name (IFERROR, SUMIFS, ...).
bool isBuiltInLaterFunction(std::string_view name);

class FormulaSpelling {
 public:
  // The sheets a formula may name: those of the package, by the names they are written with.
  explicit FormulaSpelling(const CWorkbook& workbook);
  explicit FormulaSpelling(std::vector<std::string> sheetNames, std::vector<ExternalLink> links = {});

  // The package's text (model text still), or nothing when the formula cannot be written.
  // With `sheet` (a sheet's position), references without a sheet are given that sheet:
  // a defined name's references must name theirs, which those of the older files'
  // single sheet do not.
  std::optional<std::string> spell(std::string_view decoded, std::optional<std::size_t> sheet = {}) const;
  // A hyperlink's place in the workbook ("Sheet!A1", "'My Sheet'!A1:B2", a name) with the
  // sheets as the package names them; as it is when it does not read as a reference.
  std::string location(std::string_view subAddress) const;

 private:
  void addSheets(const std::vector<std::string>& names);
  bool namesSheets(std::string_view prefix) const;
  // Where "First:Last" of a 3-D reference's prefix splits, or npos for one sheet.
  std::size_t sheetRangeColon(std::string_view prefix) const;
  // "First:Last!" with the names the package gives the sheets, quoted, when the package
  // renames a sheet of `prefix` (sheet_names.h); null when it renames none.
  std::optional<std::string> renamedPrefix(std::string_view prefix) const;
  std::optional<std::string> externalPrefix(std::string_view prefix, bool quoted) const;
  std::vector<std::string> folded_;  // sheet names, ASCII letters lower-cased
  std::vector<std::string> prefixes_;  // "Sheet!" or "'Sheet name'!" of each
  std::vector<std::string> renamed_;  // the name the package gives each, when not its own
  std::vector<ExternalLink> links_;
};

}  // namespace qvorn::xlsx
