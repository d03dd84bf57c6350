#pragma once

// The rows of a sheet's sheetData, rendered as text on the worker pool: the rows are cut
// into runs of about the same number of cells, each run rendered on its own, and the
// texts taken in order, so the text (and the package) is the same for any thread count.

#include <cstdint>
#include <functional>
#include <string>

#include "model/workbook.h"
#include "xlsx/part_stream.h"

namespace qvorn::xlsx {

// Renders every row of `sheet` that holds a cell or a row format, each run of rows
// handed to `take` in order; answers how many string cells were written. `spare` gives
// memory for the runs' text.
std::uint64_t renderSheetRows(const model::CWorksheet& sheet, const CWorkbook& workbook, WorkerPool& pool,
                              const std::function<void(std::string&&)>& take,
                              const std::function<std::string()>& spare);

// The same into a part.
inline std::uint64_t writeSheetRows(PartStream& stream, const model::CWorksheet& sheet, const CWorkbook& workbook,
                                    WorkerPool& pool) {
  return renderSheetRows(
      sheet, workbook, pool,
      [&stream](std::string&& text) {
        stream.write(text);
        stream.recycle(std::move(text));
      },
      [&stream] { return stream.spareBuffer(); });
}

}  // namespace qvorn::xlsx
