#pragma once

// The rows of a sheet's sheetData, rendered as text on the worker pool: the rows are cut
// into runs of about the same number of cells, each run rendered on its own, and the
// texts taken in order, so the text (and the package) is the same for any thread count.

#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <string>

#include "model/streamed_cells.h"
#include "model/workbook.h"
#include "xlsx/part_stream.h"

namespace qvorn::xlsx {

// Renders every row of `sheet` that holds a cell or a row format, each run of rows
// handed to `take` in order; answers how many string cells were written.
std::uint64_t renderSheetRows(const model::CWorksheet& sheet, const CWorkbook& workbook, WorkerPool& pool,
                              const std::function<void(std::string&&)>& take);

// The same into a part: each run deflated on the worker that renders it, as a piece with
// no dictionary, so the text never crosses threads; blocks are still cut by the text
// alone, so the bytes do not depend on the thread count. The runs are still being made
// when this returns: their string cells are added to `stringCells` as they are, and
// the count is whole once the package's queue is finished.
void writeSheetRows(PartStream& stream, const model::CWorksheet& sheet, const CWorkbook& workbook, WorkerPool& pool,
                    int level, const std::shared_ptr<std::atomic<std::uint64_t>>& stringCells);

struct StreamedRowsState {
  std::shared_ptr<std::atomic<std::uint64_t>> stringCells;
  std::shared_ptr<std::atomic<bool>> changed;  // set when a read met cells the index did not foresee
};

// The same for a sheet whose cells are streamed: the rows are read range by range from
// `cells` on the workers, in the same runs, giving the same bytes.
void writeStreamedRows(PartStream& stream, const model::CWorksheet& sheet, const model::StreamedSheetCells& cells,
                       const CWorkbook& workbook, WorkerPool& pool, int level, const StreamedRowsState& state);

}  // namespace qvorn::xlsx
