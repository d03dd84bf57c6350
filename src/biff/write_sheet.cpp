// One worksheet substream: the BOUNDSHEET fix-up, then BOF, the calculation settings
// the workbook carries into every sheet, the sheet options, and the record families in
// file order up to EOF.

#include "biff/drawing_writer.h"
#include "biff/field_values.h"
#include "biff/writer_context.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kCalcMode = 0x000D;
constexpr std::uint16_t kCalcCount = 0x000C;
constexpr std::uint16_t kRefMode = 0x000F;
constexpr std::uint16_t kIteration = 0x0011;
constexpr std::uint16_t kDelta = 0x0010;
constexpr std::uint16_t kSaveRecalc = 0x005F;
constexpr std::uint16_t kGridSet = 0x0082;
constexpr std::uint16_t kGuts = 0x0080;
constexpr std::uint16_t kDefaultRowHeight = 0x0225;
constexpr std::uint16_t kWsBool = 0x0081;

constexpr std::uint16_t kDefaultRowTwips = 285;

void writeCalculationSettings(WriterContext& c) {
  const CWorkbook& book = c.workbook;
  c.write16(kCalcMode, low16(book.Calculation));
  c.write16(kCalcCount, low16(book.MaxIterations));
  c.write16(kRefMode, low16(book.ReferenceStyle));
  c.writeFlag(kIteration, book.Iteration);
  c.body().f64(book.MaxChange);
  c.write(kDelta);
  c.writeFlag(kSaveRecalc, book.CalculateBeforeSave);
}

void writeSheetOptions(WriterContext& c) {
  const model::CWorksheet& sheet = c.sheet();
  const model::COutlineSettings& outline = sheet.OutlineSettings;
  c.write16(kGridSet, 0);
  c.body()
      .u16(low16(outline.RowOutlinesWidth))
      .u16(low16(outline.ColumnOutlinesHeight))
      .u16(low16(outline.VisibleRowLevels))
      .u16(low16(outline.VisibleColumnLevels));
  c.write(kGuts);
  std::uint16_t height = sheet.StandardRowHeight > 0 ? twipsOf(sheet.StandardRowHeight) : kDefaultRowTwips;
  c.body().u16(1).u16(height);
  c.write(kDefaultRowHeight);

  std::uint16_t flags = 0;
  if (sheet.WorksheetWindow.DisplayAutoPageBreak != 0) flags |= 0x0001;
  if (outline.AutomaticStyles != 0) flags |= 0x0020;
  if (outline.SummaryRow != 0) flags |= 0x0040;
  if (outline.SummaryColumn != 0) flags |= 0x0080;
  if (sheet.PageSetup.PrintZoom != 0) flags |= 0x0100;
  if (sheet.WorksheetWindow.DisplayOutline != 0) flags |= 0x0C00;
  if (sheet.TransitionExpEval != 0) flags |= 0x4000;
  if (sheet.TransitionFormEntry != 0) flags |= 0x8000;
  c.write16(kWsBool, flags);
}

}  // namespace

void fixBoundSheetOffset(WriterContext& c) {
  XlsStorage& storage = c.stream.storage();
  std::uint64_t bof = storage.Tell();
  std::uint8_t offset[4];
  cfb::store32(offset, static_cast<std::uint32_t>(bof));
  storage.Seek(static_cast<std::uint32_t>(c.sheet().BoundSheetFixup), 0);
  storage.Write(offset, sizeof offset);
  storage.Seek(0, 2);
}

void writeWorksheet(WriterContext& c) {
  fixBoundSheetOffset(c);
  writeBof(c, kWorksheetSubstream);
  writeCalculationSettings(c);
  writePrintFlags(c);
  writeSheetOptions(c);
  writePageSetup(c);
  writeSheetProtection(c);
  writeColumnFormats(c);
  writeAutoFilter(c);
  writeDimensions(c);
  writeRowFormats(c);
  writeCells(c);
  if (c.drawings != nullptr) writeSheetDrawing(c, *c.drawings);
  writeWindow(c);
  writeMergedCells(c);
  writeConditionalFormats(c);
  writeHyperlinks(c);
  writeDataValidations(c);
  writeSheetExtension(c);
  writeSheetFeatures(c);
  writeEof(c);
}

}  // namespace qvorn::biff
