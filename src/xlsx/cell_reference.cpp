#include "xlsx/cell_reference.h"

#include <charconv>

namespace qvorn::xlsx {

void appendColumnLetters(std::string& out, std::uint32_t col) {
  if (col < 26) {
    out += static_cast<char>('A' + col);
    return;
  }
  char letters[4];
  int count = 0;
  std::uint32_t n = col + 1;
  while (n > 0 && count < 4) {
    letters[count++] = static_cast<char>('A' + (n - 1) % 26);
    n = (n - 1) / 26;
  }
  while (count > 0) out += letters[--count];
}

void appendCellReference(std::string& out, std::uint32_t row, std::uint32_t col) {
  appendColumnLetters(out, col);
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, row + 1).ptr;
  out.append(digits, end);
}

std::string cellReference(std::uint32_t row, std::uint32_t col) {
  std::string out;
  appendCellReference(out, row, col);
  return out;
}

std::string rangeReference(std::uint32_t firstRow, std::uint32_t firstCol, std::uint32_t lastRow, std::uint32_t lastCol) {
  std::string out;
  appendCellReference(out, firstRow, firstCol);
  if (firstRow != lastRow || firstCol != lastCol) {
    out += ':';
    appendCellReference(out, lastRow, lastCol);
  }
  return out;
}

}  // namespace qvorn::xlsx
