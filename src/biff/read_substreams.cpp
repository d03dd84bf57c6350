// Substream structure: BOF (sheets and their names), BOUNDSHEET. FILEPASS is the reader's own concern (the stream is decrypted after it).

#include "biff/read_chart.h"
#include "biff/reader_context.h"
#include "biff/record_text.h"

namespace qvorn::biff {

namespace {

enum SubstreamType : std::uint16_t {
  kGlobals = 0x0005,
  kVisualBasicModule = 0x0006,
  kWorksheet = 0x0010,
  kChart = 0x0020,
  kMacroSheet = 0x0040,
  kWorkspace = 0x0100,  // also BIFF4 workbook globals
};

// BIFF2 to BIFF4 worksheet files carry no sheet names: a sheet is named after its file,
// without folders and without the last extension (a BIFF4 workbook names its sheets).
std::string nameFromFileName(const std::string& fileName) {
  std::size_t slash = fileName.find_last_of("\\/");
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

void onBof(ReaderContext& c) {
  std::uint16_t type = c.body().u16(2);
  bool oldFormat = c.fileFormat < xlExcel50;
  if (oldFormat) c.sheetNames.push_back(nameFromFileName(c.workbook.FileName));
  // A chart inside the sheet being read: the sheet's own substream goes on after it.
  if (type == kChart && c.inSheet) {
    if (model::CWorksheet* sheet = c.sheet()) readChartSubstream(c, sheet->Charts.emplace_back(), false);
    return;
  }
  // Every substream after the globals takes the next name, whether or not it becomes a
  // worksheet (a Visual Basic module does not), so later sheets keep their own names.
  if (type != kGlobals && type != kWorkspace) ++c.substream;
  if (type == kVisualBasicModule) c.workbook.passedOver.add(model::ContentKind::VisualBasic);
  if (type != kWorksheet && type != kMacroSheet && type != kChart) return;
  c.inSheet = true;
  ++c.currentSheet;  // the reader appends every worksheet, so this is its position
  std::size_t nameIndex = static_cast<std::size_t>(oldFormat ? c.currentSheet : c.substream);
  model::CWorksheet sheet;
  if (nameIndex < c.sheetNames.size()) sheet.Name = c.sheetNames[nameIndex];
  std::size_t bundled = static_cast<std::size_t>(c.currentSheet);
  if (oldFormat && bundled < c.bundledSheetNames.size()) sheet.Name = c.bundledSheetNames[bundled];
  if (nameIndex < c.sheetVisibility.size()) sheet.Visible = c.sheetVisibility[nameIndex];
  if (nameIndex < c.sheetTypes.size()) sheet.SheetType = c.sheetTypes[nameIndex];
  model::CWorksheet& begun = c.workbook.Worksheets.at(c.workbook.Worksheets.append(std::move(sheet)));
  c.beginSheet(begun);
  noteSheetType(c, type);
  if (type == kChart) readChartSheet(c, begun);
}

// BIFF5 to BIFF8: the low two bits of the byte after the stream position, 0 visible, 1
// hidden, 2 very hidden; the undefined 3 counts as visible. Earlier BOUNDSHEET records
// carry no state.
std::int32_t sheetVisibility(std::uint8_t state) {
  switch (state & 3) {
    case 1: return model::xlSheetHidden;
    case 2: return model::xlSheetVeryHidden;
    default: return model::xlSheetVisible;
  }
}

void onBoundSheet(ReaderContext& c) {
  BodyReader body = c.body();
  // A BIFF4 workbook's record holds the name alone; its sheets follow in this order.
  if (c.fileFormat < xlExcel50) {
    c.bundledSheetNames.push_back(trimmed(byteText(body, 1, body.u8(0), c.codePage)));
    return;
  }
  c.sheetVisibility.push_back(c.fileFormat >= xlExcel50 ? sheetVisibility(body.u8(4)) : model::xlSheetVisible);
  c.sheetTypes.push_back(c.fileFormat >= xlExcel50 ? body.u8(5) : 0);
  c.sheetOffsets.push_back(body.u32(0));
  if (c.biff8()) {
    c.sheetNames.push_back(unicodeText(body, 7, body.u8(6)));
  } else {
    c.sheetNames.push_back(trimmed(byteText(body, 7, body.u8(6), c.codePage)));
  }
}

}  // namespace

void addSubstreamHandlers(HandlerTable& table) {
  for (std::uint16_t id : {0x0009, 0x0209, 0x0409, 0x0809}) table[id] = onBof;
  table[0x0085] = onBoundSheet;
}

}  // namespace qvorn::biff
