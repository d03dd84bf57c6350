#pragma once

// What is selected in one pane of a worksheet window: the active cell and the ranges
// around it, rows and columns from 0. A window keeps one selection per pane it shows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvorn::model {

struct CSelectionRange {
  std::int32_t FirstRow = 0;
  std::int32_t LastRow = 0;
  std::int32_t FirstColumn = 0;
  std::int32_t LastColumn = 0;

  friend bool operator==(const CSelectionRange&, const CSelectionRange&) = default;
};

struct CSelection {
  // The pane it belongs to, as the PANE record numbers them: 0 lower right, 1 upper
  // right, 2 lower left, 3 upper left (the only pane of a window without panes).
  std::uint8_t Pane = 3;
  std::int32_t ActiveRow = 0;
  std::int32_t ActiveColumn = 0;
  std::int32_t ActiveRange = 0;  // which of Ranges holds the active cell
  std::vector<CSelectionRange> Ranges{CSelectionRange{}};

  friend bool operator==(const CSelection&, const CSelection&) = default;
};

// The ranges in A1 form joined by commas ("A1:B3,D4"), a one-cell range as its cell.
std::string selectionText(const std::vector<CSelectionRange>& ranges);
// The ranges of such a text; white space around the parts is allowed, "$" marks are
// ignored. Nothing when the text is empty or a part is no cell or range of the sheet
// grid (65536 rows, 256 columns).
std::optional<std::vector<CSelectionRange>> parseSelectionText(std::string_view text);

}  // namespace qvorn::model
