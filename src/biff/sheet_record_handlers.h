#pragma once

// Handler families of the sheet records that live in files of their own.

#include "biff/reader_context.h"

namespace qvorn::biff {

void addSheetWindowHandlers(HandlerTable& table);  // WINDOW2, PANE, SCL, GUTS, WSBOOL

}  // namespace qvorn::biff
