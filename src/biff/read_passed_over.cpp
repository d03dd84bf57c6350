// What the reader passes over, counted by kind (model/content_tally.h) so that a
// conversion can say what it leaves out. Each record is only looked at: a count per
// record of a kind the model has no place for, in the sheet being read or, before the
// first sheet, in the workbook. The records other families read (BOF, OBJ, WSBOOL)
// call the note functions from their own handlers.

#include "biff/reader_context.h"

namespace qvorn::biff {

namespace {

using model::ContentKind;

constexpr std::uint16_t kMacroSheet = 0x0040;

void onConditionalFormat12(ReaderContext& c) { notePassedOver(c, ContentKind::ConditionalFormat12); }
void onPivotView(ReaderContext& c) { notePassedOver(c, ContentKind::PivotTable); }
void onVbaProject(ReaderContext& c) { notePassedOver(c, ContentKind::VisualBasic); }
void onScenario(ReaderContext& c) { notePassedOver(c, ContentKind::Scenario); }
void onCustomView(ReaderContext& c) { notePassedOver(c, ContentKind::CustomView); }

}  // namespace

void notePassedOver(ReaderContext& c, model::ContentKind kind, std::uint32_t n) {
  if (c.inSheet) {
    if (model::CWorksheet* sheet = c.sheet()) sheet->passedOver.add(kind, n);
  } else if (c.substream < 0 && c.sheetThread == nullptr) {
    c.workbook.passedOver.add(kind, n);  // the globals
  }
}

void noteSheetType(ReaderContext& c, std::uint16_t bofType) {
  if (bofType == kMacroSheet) notePassedOver(c, ContentKind::MacroSheet);
}

void noteDrawingObject(ReaderContext& c, std::uint16_t objectType) {
  switch (objectType) {
    case 0x05:  // a chart: kept from its chart substream, which follows
    case 0x19:  // a comment, read by its own family
      return;
    case 0x06: notePassedOver(c, ContentKind::TextBox); return;
    case 0x08: notePassedOver(c, ContentKind::Picture); return;
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x09: case 0x1E:
      notePassedOver(c, ContentKind::Shape);
      return;
    default: notePassedOver(c, ContentKind::FormControl); return;
  }
}

void addPassedOverHandlers(HandlerTable& table) {
  table[0x0879] = onConditionalFormat12;  // CONDFMT12
  table[0x00B0] = onPivotView;          // SXVIEW
  table[0x00D3] = onVbaProject;         // OBPROJ
  table[0x00AF] = onScenario;           // SCENARIO
  table[0x01A9] = onCustomView;         // USERBVIEW
}

}  // namespace qvorn::biff
