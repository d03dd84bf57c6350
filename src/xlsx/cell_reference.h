#pragma once

// A1-style references: "B3" for row 2, column 1 (both from 0), "A1:C4" for a range.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvorn::xlsx {

void appendCellReference(std::string& out, std::uint32_t row, std::uint32_t col);
// The letters alone ("AB" for column 27), for writers that add a row's digits made once.
void appendColumnLetters(std::string& out, std::uint32_t col);
std::string cellReference(std::uint32_t row, std::uint32_t col);
// A single cell's reference when the range holds one cell.
std::string rangeReference(std::uint32_t firstRow, std::uint32_t firstCol, std::uint32_t lastRow, std::uint32_t lastCol);

// Reading them back: "B3" (letters in either case, no "$") as row 2, column 1; the
// format's grid is 1,048,576 rows by 16,384 columns, anything past it is no reference.
struct CellPosition {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};
std::optional<CellPosition> parseCellReference(std::string_view text);
struct CellRange {
  CellPosition first, last;
};
// "A1:C4" or a single cell "B2"; the corners in either order come out ordered.
std::optional<CellRange> parseRangeReference(std::string_view text);

}  // namespace qvorn::xlsx
