// Hyperlink records: HLINK and HLINKTOOLTIP.

#include "biff/reader_context.h"

namespace qvorn::biff {

void addHyperlinkHandlers(HandlerTable&) {}

}  // namespace qvorn::biff
