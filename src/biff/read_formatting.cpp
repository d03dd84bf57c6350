// Formatting records: FONT, FORMAT, XF, STYLE, PALETTE.

#include "biff/reader_context.h"

namespace qvorn::biff {

void addFormattingHandlers(HandlerTable&) {}

}  // namespace qvorn::biff
