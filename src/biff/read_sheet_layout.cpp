// Sheet layout records: DIMENSIONS, ROW, COLINFO, column and row defaults, GUTS, WSBOOL,
// WINDOW2, PANE, SCL, MERGEDCELLS.

#include "biff/reader_context.h"

namespace qvorn::biff {

void addSheetLayoutHandlers(HandlerTable&) {}

}  // namespace qvorn::biff
