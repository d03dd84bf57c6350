// The default content of a new workbook: what the writers expect to find before a host
// builds a workbook by hand (cell formats refer to fonts and number formats by position,
// new cells to cell format 15).

#include "model/workbook.h"
#include "model/palette.h"

namespace qvorn {

void CWorkbook::InitContent() {
  XFonts.appendDefaults();
  NumberFormats.resetToBuiltIns();
  Styles.appendDefaults();
  CellFormats.appendDefaults();
  model::ColorPalette::instance().reset();  // every control of the process sees it
}

}  // namespace qvorn
