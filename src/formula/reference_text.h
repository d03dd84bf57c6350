#pragma once

// How cell references, areas and sheet prefixes are written in formula text, in A1 and
// in R1C1 style.

#include <cstdint>
#include <string>
#include <string_view>

namespace qvorn::formula {

enum class ReferenceStyle : std::uint8_t { A1, R1C1 };

// One end of a reference: where it points (absolute, inside the sheet) and, for the
// R1C1 form of a relative part, its offset from the formula's cell.
struct CellAddress {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  bool rowRelative = false;
  bool colRelative = false;
  std::int32_t rowOffset = 0;
  std::int32_t colOffset = 0;
};

std::string columnLetters(std::uint32_t col);
std::string cellText(const CellAddress& cell, ReferenceStyle style);
void appendCellText(std::string& out, const CellAddress& cell, ReferenceStyle style);
// An area; whole columns ("A:B") or whole rows ("1:3") when it spans the sheet's rows or
// columns (`lastRow`, `lastCol` are the sheet's last ones).
std::string areaText(const CellAddress& first, const CellAddress& last, ReferenceStyle style, std::uint32_t lastRow,
                     std::uint32_t lastCol);

// A sheet name as a formula writes it, quoted when it is not a plain word.
bool sheetNeedsQuotes(std::string_view name);
// `bare` in single quotes, a quote inside doubled: 'O''Brien.xls'.
std::string quotedText(std::string_view bare);
// The prefix "Sheet!" (or "'My sheet'!", "Sheet1:Sheet3!", "[book.xls]Sheet!"): `book`
// empty for this workbook, `last` empty for one sheet.
std::string sheetPrefix(std::string_view book, std::string_view first, std::string_view last);

// A file name from an encoded path (first character 1: the encoded form with its
// volume, directory and parent markers) as a formula shows it: the directories, then
// the file name. `directory` gets the part before the file name.
std::string decodedFileName(std::string_view encoded, std::string* directory = nullptr);

}  // namespace qvorn::formula
