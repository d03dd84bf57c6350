#pragma once

// A chart as BIFF8 records: the chart substream (BOF of type chart to its EOF) that follows
// a chart's OBJ in a sheet's substream, or that is a chart sheet's substream.

#include "biff/writer_context.h"
#include "model/chart.h"

namespace qvorn::biff {

void writeChartSubstream(WriterContext& c, const model::CChart& chart);

// Whether the sheet is written as a chart sheet: one with its chart. Others with the type
// are written as worksheets.
bool writesChartSheet(const model::CWorksheet& sheet);
// The chart sheet being written (c.sheet()): the BOUNDSHEET fix-up, then its chart's substream.
void writeChartSheet(WriterContext& c);

}  // namespace qvorn::biff
