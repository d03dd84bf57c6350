#pragma once

// A1-style references: "B3" for row 2, column 1 (both from 0), "A1:C4" for a range.

#include <cstdint>
#include <string>

namespace qvorn::xlsx {

void appendCellReference(std::string& out, std::uint32_t row, std::uint32_t col);
// The letters alone ("AB" for column 27), for writers that add a row's digits made once.
void appendColumnLetters(std::string& out, std::uint32_t col);
std::string cellReference(std::uint32_t row, std::uint32_t col);
// A single cell's reference when the range holds one cell.
std::string rangeReference(std::uint32_t firstRow, std::uint32_t firstCol, std::uint32_t lastRow, std::uint32_t lastCol);

}  // namespace qvorn::xlsx
