// Comment records: NOTE, and in BIFF8 the OBJ, TXO and CONTINUE records that hold a
// comment's text.

#include "biff/reader_context.h"

namespace qvorn::biff {

void addCommentHandlers(HandlerTable&) {}

}  // namespace qvorn::biff
