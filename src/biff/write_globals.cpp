// Workbook-globals records other than the formatting ones: BOF and EOF, the settings
// from WRITEACCESS to BOOKBOOL, the sheet directory (USESELFS, BOUNDSHEET, COUNTRY),
// and RECALCID.

#include <algorithm>

#include "biff/field_values.h"
#include "biff/file_pass.h"
#include "biff/formula_plan.h"
#include "biff/chart_substream_writer.h"
#include "biff/writer_context.h"
#include "model/sheet_names.h"
#include "model/worksheet_window.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kWriteAccess = 0x005C;
constexpr std::uint16_t kFileSharing = 0x005B;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kDsf = 0x0161;
constexpr std::uint16_t kTabId = 0x013D;
constexpr std::uint16_t kWriteProt = 0x0086;
constexpr std::uint16_t kProt4Rev = 0x01AF;
constexpr std::uint16_t kProt4RevPass = 0x01BC;
constexpr std::uint16_t kWindow1 = 0x003D;
constexpr std::uint16_t kHideObj = 0x008D;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kPrecision = 0x000E;
constexpr std::uint16_t kRefreshAll = 0x01B7;
constexpr std::uint16_t kBookBool = 0x00DA;
constexpr std::uint16_t kUseSelfs = 0x0160;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kCountry = 0x008C;
constexpr std::uint16_t kRecalcId = 0x01C1;

constexpr std::uint16_t kUtf16CodePage = 1200;
constexpr std::size_t kWriteAccessSize = 112;
// The characters of a user name that fit in WRITEACCESS behind its 3-byte head.
constexpr std::size_t kWriteAccessCharacters = (kWriteAccessSize - 3) / 2;
// The longest sheet name spreadsheet programs accept.
constexpr std::size_t kSheetNameCharacters = 31;

void writeWriteAccess(WriterContext& c) {
  std::u16string name = text::ansiToUtf16(c.workbook.UserName);
  std::u16string_view kept = cutUtf16(name, kWriteAccessCharacters);
  RecordBody& b = c.body().unicodeString(kept, CharCount::Word);
  b.fill(' ', kWriteAccessSize - b.size());  // the rest of the record is padding
  c.write(kWriteAccess);
}

// One 16-bit id per worksheet, 1, 2, 3 ..., as many as one record holds.
void writeTabIds(WriterContext& c) {
  RecordBody& b = c.body();
  std::size_t count = std::min(c.workbook.Worksheets.size(), b.capacity() / 2);
  for (std::size_t i = 0; i < count; ++i) b.u16(static_cast<std::uint16_t>(i + 1));
  c.write(kTabId);
}

void writeWindow1(WriterContext& c) {
  const model::CWorkbookWindow& w = c.workbook.WorkbookWindow;
  std::uint16_t flags = 0;
  if (w.Visible == 0) flags |= 0x0001;
  if (w.WindowState == model::xlMinimized) flags |= 0x0002;
  if (w.DisplayHorizontalScrollBar != 0) flags |= 0x0008;
  if (w.DisplayVerticalScrollBar != 0) flags |= 0x0010;
  if (w.DisplayWorkbookTabs != 0) flags |= 0x0020;
  c.body()
      .u16(scaledTo16(std::int64_t{w.Left}, 20))
      .u16(scaledTo16(std::int64_t{w.Top}, 20))
      .u16(scaledTo16(std::int64_t{w.Width}, 20))
      .u16(scaledTo16(std::int64_t{w.Height}, 20))
      .u16(flags)
      .u16(low16(static_cast<std::int64_t>(c.tabs.active)))
      .u16(low16(static_cast<std::int64_t>(c.tabs.first)))
      .u16(low16(static_cast<std::int64_t>(c.tabs.selectedCount)))
      .u16(600);  // tab bar ratio in thousandths
  c.write(kWindow1);
}

// BOUNDSHEET's state byte: 0 visible, 1 hidden, 2 very hidden.
std::uint8_t boundSheetState(std::int32_t visibility) {
  if (visibility == model::xlSheetHidden) return 1;
  if (visibility == model::xlSheetVeryHidden) return 2;
  return 0;
}

void writeBoundSheet(WriterContext& c, model::CWorksheet& sheet, std::int32_t visibility, const std::u16string& name) {
  std::uint64_t start = c.stream.storage().Tell();
  // The stream offset field, filled in when the sheet's BOF is written.
  sheet.BoundSheetFixup = static_cast<std::int32_t>(start + kRecordHeaderSize);
  c.body()
      .u32(0)
      .u8(boundSheetState(visibility))
      .u8(writesChartSheet(sheet) ? 2 : 0)  // chart sheet or worksheet
      .unicodeString(cutUtf16(name, kSheetNameCharacters), CharCount::Byte);
  c.write(kBoundSheet);
}

}  // namespace

void writeBof(WriterContext& c, std::uint16_t substreamType) {
  c.body().u16(0x0600).u16(substreamType).u16(0x1917).u16(0x07CD).u32(0x000040C1).u32(0x00000106);
  c.write(kBof);
}

void writeEof(WriterContext& c) {
  c.body();
  c.write(kEofRecord);
}

void writeWorkbookSettings(WriterContext& c) {
  const CWorkbook& book = c.workbook;
  writeBof(c, kGlobalsSubstream);
  if (!c.filePass.empty()) {
    c.stream.writeRecord(kFilePassRecord, c.filePass);
    c.filePassEnd = c.stream.storage().Tell();
  }
  writeWriteAccess(c);
  c.body().u16(flag(book.ReadOnlyRecommended)).u16(0).u16(0);
  c.write(kFileSharing);
  c.write16(kCodePage, kUtf16CodePage);
  c.write16(kDsf, 0);
  writeTabIds(c);
  c.write16(kWriteProt, 0);
  writeWorkbookProtection(c);
  c.write16(kProt4Rev, 0);
  c.write16(kProt4RevPass, 0);
  writeWindow1(c);
  c.write16(kHideObj, low16(book.DisplayDrawingObjects));
  c.writeFlag(kDateMode, book.DateSystem1904);
  c.write16(kPrecision, book.PrecisionAsDisplayed != 0 ? 0 : 1);
  c.write16(kRefreshAll, 0);
  c.write16(kBookBool, book.SaveLinkValues != 0 ? 0 : 1);
}

void writeSheetDirectory(WriterContext& c) {
  c.writeFlag(kUseSelfs, c.workbook.AcceptLabelsInFormulas);
  // Names cut to the format's 31 characters, and numbered where that makes two equal
  // (references name sheets by position, so they follow).
  std::vector<std::u16string> names = model::writtenSheetNames(c.workbook, model::SheetNameRules{false});
  for (std::size_t i = 0; i < c.workbook.Worksheets.size(); ++i) {
    writeBoundSheet(c, c.workbook.Worksheets.at(i), c.tabs.visibility[i], names[i]);
  }
  c.body().u16(86).u16(86);
  c.write(kCountry);
}

void writeRecalcId(WriterContext& c) {
  // An engine id below any application's makes the reading application recalculate
  // every formula: the mark for formulas written without a result.
  bool recalculate = c.formulas != nullptr && c.formulas->needsRecalculation();
  c.body().u16(kRecalcId).u16(0).u32(recalculate ? 1 : 0x00016960);
  c.write(kRecalcId);
}

}  // namespace qvorn::biff
