// A1 references read back (cell_reference.h).

#include <algorithm>

#include "xlsx/cell_reference.h"

namespace qvorn::xlsx {

namespace {

constexpr std::uint32_t kGridRows = 1048576;
constexpr std::uint32_t kGridCols = 16384;

}  // namespace

std::optional<CellPosition> parseCellReference(std::string_view text) {
  std::size_t at = 0;
  std::uint32_t col = 0;
  while (at < text.size() && at < 4) {
    char ch = text[at];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') break;
    col = col * 26 + static_cast<std::uint32_t>(ch - 'A' + 1);
    ++at;
  }
  if (at == 0 || col > kGridCols) return std::nullopt;
  std::size_t digits = at;
  std::uint32_t row = 0;
  while (at < text.size() && at - digits < 8 && text[at] >= '0' && text[at] <= '9') {
    row = row * 10 + static_cast<std::uint32_t>(text[at] - '0');
    ++at;
  }
  if (at == digits || at != text.size() || row == 0 || row > kGridRows) return std::nullopt;
  return CellPosition{row - 1, col - 1};
}

std::optional<CellRange> parseRangeReference(std::string_view text) {
  std::size_t colon = text.find(':');
  auto first = parseCellReference(text.substr(0, colon));
  if (!first) return std::nullopt;
  if (colon == std::string_view::npos) return CellRange{*first, *first};
  auto last = parseCellReference(text.substr(colon + 1));
  if (!last) return std::nullopt;
  return CellRange{{std::min(first->row, last->row), std::min(first->col, last->col)},
                   {std::max(first->row, last->row), std::max(first->col, last->col)}};
}

}  // namespace qvorn::xlsx
