#pragma once

// Cells kept out of the model while a workbook is converted: the reader has indexed a
// sheet's cells (how many each row holds, their bounds, where in the file each group of
// rows starts) and reads any range of rows again on request, into a store of its own
// that it hands over a bounded window at a time. A writer renders each window and the
// reader frees it, so the cells of a sheet are never held whole.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include "model/cell_store.h"

namespace qvorn::model {

class StreamedSheetCells {
 public:
  virtual ~StreamedSheetCells() = default;

  virtual std::uint32_t cellsInRow(std::uint32_t row) const = 0;
  virtual std::size_t cellCount() const = 0;
  // As CCellStore::scanBounds would answer over the sheet's cells.
  virtual CellBounds bounds() const = 0;

  // Reads the cells of rows `first` to `last` (both included) and hands them to `take`
  // in row order: each time the store holds at least `window` cells and every row up to
  // `throughRow` is complete, and once at the end with `last`; the store is emptied after
  // each call. Safe to call from several threads at once. False when the cells read are
  // not the ones indexed (the file changed, or a record did not hold what the index
  // foresaw): whatever was made from them must be thrown away.
  virtual bool readRows(std::uint32_t first, std::uint32_t last, std::size_t window,
                        const std::function<void(const CCellStore& cells, std::uint32_t throughRow)>& take) const = 0;
};

// The workbook's streamed sheets: null for a sheet whose cells are in the model.
class StreamedCells {
 public:
  virtual ~StreamedCells() = default;
  virtual const StreamedSheetCells* sheet(std::size_t index) const = 0;
};

// Thrown by a writer that met cells other than the index foresaw: the package it was
// making is abandoned, and the workbook is to be read whole and written again.
class StreamedCellsChanged : public std::runtime_error {
 public:
  StreamedCellsChanged() : std::runtime_error("the streamed cells are not those indexed") {}
};

}  // namespace qvorn::model
