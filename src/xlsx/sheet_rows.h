#pragma once

// The rows of a sheet's sheetData, rendered as text on the worker pool: the rows are cut
// into runs of about the same number of cells, each run rendered on its own, and the
// texts taken in order, so the text (and the package) is the same for any thread count.

#include <cstdint>
#include <string>

#include "model/workbook.h"
#include "platform/xmldom/xml_sink.h"
#include "xlsx/worker_pool.h"

namespace qvorn::xlsx {

// Renders every row of `sheet` that holds a cell or a row format into `sink`; answers
// how many string cells were written.
std::uint64_t writeSheetRows(xmldom::XmlSink& sink, const model::CWorksheet& sheet, const CWorkbook& workbook,
                             WorkerPool& pool);

}  // namespace qvorn::xlsx
