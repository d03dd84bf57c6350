// Print records: HEADER, FOOTER, the margins, PRINTHEADERS, PRINTGRIDLINES, HCENTER,
// VCENTER, SETUP and the page breaks.

#include "biff/reader_context.h"

namespace qvorn::biff {

void addPrintHandlers(HandlerTable&) {}

}  // namespace qvorn::biff
