#pragma once

// The order in which the writers give a sheet's column and row formats. The XML formats
// want column and row indexes to increase; the model keeps its formats in file order,
// unsorted and possibly overlapping, so they are put in order first.

#include <cstdint>
#include <vector>

#include "model/column_format.h"
#include "model/row_format.h"

namespace qvorn::model {

// Columns first to last, both included, governed by one column format.
struct ColumnRun {
  std::uint16_t first;
  std::uint16_t last;
  const CColumnFormat* format;
  friend bool operator==(const ColumnRun&, const ColumnRun&) = default;
};

// Every column covered by some format belongs to the first format in collection order
// that covers it (as ItemByColumn answers); the runs of columns that belong to one
// format, ascending and disjoint. Columns are taken in 16 bits.
std::vector<ColumnRun> columnRuns(const CColumnFormats& formats);

// The row formats in ascending row order, one per row: of two that name the same row
// the first in collection order.
std::vector<const CRowFormat*> rowFormatsByRow(const CRowFormats& formats);

}  // namespace qvorn::model
