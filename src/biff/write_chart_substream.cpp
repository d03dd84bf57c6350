#include "biff/chart_substream_writer.h"

namespace qvorn::biff {

// The chart's records between BOF and EOF are still to come; an empty chart substream
// keeps the stream well formed meanwhile.
void writeChartSubstream(WriterContext& c, const model::CChart& /*chart*/) {
  writeBof(c, 0x0020);
  writeEof(c);
}

}  // namespace qvorn::biff
