#pragma once

// A chart substream (BOF of type chart up to its EOF): an embedded chart after its
// drawing object inside a sheet's substream, or a chart sheet's own substream.

#include "biff/reader_context.h"
#include "model/chart.h"

namespace qvorn::biff {

// Reads the records after the chart's BOF (the current record) into `chart`, keeping
// each of them. An embedded chart's EOF is read too, so that the sheet's substream goes
// on; a chart sheet's EOF is left for the caller, which ends the sheet there. A stream
// that ends first, or a BOF met before the EOF (left for the caller), ends the chart
// with what was read.
void readChartSubstream(ReaderContext& c, model::CChart& chart, bool leaveEof);

// The chart sheet whose BOF is the current record: its chart read into the sheet.
void readChartSheet(ReaderContext& c, model::CWorksheet& sheet);

}  // namespace qvorn::biff
