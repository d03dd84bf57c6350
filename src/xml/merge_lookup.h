#pragma once

// Where a cell stands among a sheet's merged ranges. The first range in collection
// order that holds a cell decides: the cell is free, the top-left cell of that range
// (written with the range's extent), or covered by it (not written at all).
//
// Cells are asked in row-then-column order; the lookup keeps only the ranges that span
// the current row, so a sheet with many merges costs no more per cell than the ranges
// crossing that cell's row.

#include <cstdint>
#include <utility>
#include <vector>

#include "model/merged_cell.h"

namespace qvorn::xml {

struct MergePlacement {
  enum Kind { Free, TopLeft, Covered };
  Kind kind = Free;
  std::int32_t across = 0;  // LastCol - FirstCol of the range, for TopLeft
  std::int32_t down = 0;    // LastRow - FirstRow
};

struct CellPosition {
  std::uint16_t row;
  std::uint8_t col;
  friend auto operator<=>(const CellPosition&, const CellPosition&) = default;
};

class MergeLookup {
 public:
  // The ranges as the file format holds them: rows in 16 bits, columns in 8. A range
  // whose last row or column precedes its first holds no cell.
  explicit MergeLookup(const model::CMergedCells& merged);

  // Rows never go back between calls.
  MergePlacement place(std::uint16_t row, std::uint8_t col);

  // The top-left cells of the ranges, ascending, each once.
  std::vector<CellPosition> topLefts() const;

 private:
  struct Range {
    std::uint16_t firstRow, lastRow;
    std::uint8_t firstCol, lastCol;
    std::uint32_t order;  // position in the collection
  };
  void enterRow(std::uint16_t row);

  std::vector<Range> byFirstRow_;
  std::size_t nextToEnter_ = 0;
  std::vector<Range> active_;  // the ranges spanning the current row, in collection order
  std::int32_t currentRow_ = -1;
};

}  // namespace qvorn::xml
