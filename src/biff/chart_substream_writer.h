#pragma once

// A chart as BIFF8 records: the chart substream (BOF of type chart to its EOF) that follows
// a chart's OBJ in a sheet's substream, or that is a chart sheet's substream.

#include "biff/writer_context.h"
#include "model/chart.h"

namespace qvorn::biff {

void writeChartSubstream(WriterContext& c, const model::CChart& chart);

}  // namespace qvorn::biff
