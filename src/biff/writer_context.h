#pragma once

// What every record family of the writer sees: the workbook being written, the record
// stream of the new file, the one record buffer, and the sheet being written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "biff/record_body.h"
#include "biff/record_stream.h"
#include "model/workbook.h"
#include "model/workbook_view.h"

namespace qvorn::biff {

class FormulaPlan;

struct BiffDrawingPlan;

class WriterContext {
 public:
  WriterContext(CWorkbook& book, RecordStream& records)
      : workbook(book), stream(records), tabs(model::sheetTabs(book)), body_(records.maxRecordSize()) {}

  CWorkbook& workbook;
  RecordStream& stream;
  const model::SheetTabs tabs;  // visibility and the active sheet, as written
  std::size_t sheetIndex = 0;  // the worksheet whose substream is being written
  // Encrypting: the FILEPASS body written after the first BOF, and the stream offset
  // after it, where the encrypted records begin.
  std::vector<std::uint8_t> filePass;
  std::uint64_t filePassEnd = 0;
  // What each formula and the link tables are written as (none: formulas as values).
  const FormulaPlan* formulas = nullptr;
  // The numbers of the sheets' drawings, shapes and images (drawing_writer.h).
  const BiffDrawingPlan* drawings = nullptr;

  model::CWorksheet& sheet() { return workbook.Worksheets.at(sheetIndex); }

  // The record buffer, emptied for the next body.
  RecordBody& body() { return body_.start(); }
  // Writes the body built in the buffer as one record.
  void write(std::uint16_t id) { stream.writeRecord(id, body_.bytes()); }
  void write16(std::uint16_t id, std::uint16_t value) { stream.writeRecord16(id, value); }
  void writeFlag(std::uint16_t id, std::int32_t value) { stream.writeBoolRecord(id, value != 0); }

 private:
  RecordBody body_;
};

// Writes `count` entries as records `id` holding a 16-bit entry count and then the
// entries, `entryBytes` each, built by entry(body, i); a record takes at most
// `perRecord` of them (and never more than fit), so long lists go on in further records.
template <class Entry>
void writeCountedList(WriterContext& c, std::uint16_t id, std::size_t count, std::size_t entryBytes,
                      std::size_t perRecord, Entry entry) {
  for (std::size_t first = 0; first < count;) {
    RecordBody& b = c.body();
    std::size_t n = std::min({count - first, perRecord, (b.capacity() - 2) / entryBytes});
    b.u16(static_cast<std::uint16_t>(n));
    for (std::size_t i = first; i < first + n; ++i) entry(b, i);
    c.write(id);
    first += n;
  }
}

// Substream types of the BOF record.
inline constexpr std::uint16_t kGlobalsSubstream = 0x0005;
inline constexpr std::uint16_t kWorksheetSubstream = 0x0010;

// The record families, in the order the file holds them.
void writeBof(WriterContext& c, std::uint16_t substreamType);
void writeEof(WriterContext& c);
// Globals: BOF to BOOKBOOL (WRITEACCESS, FILESHARING, CODEPAGE, TABID, protection,
// WINDOW1, calculation precision, ...).
void writeWorkbookSettings(WriterContext& c);
// FONT, FORMAT, XF, STYLE and PALETTE.
void writeFormatting(WriterContext& c);
// USESELFS, one BOUNDSHEET per worksheet (remembering where its offset goes), COUNTRY.
void writeSheetDirectory(WriterContext& c);
// SUPBOOK with its EXTERNNAMEs, EXTERNSHEET, NAME (after COUNTRY), then RECALCID.
void writeLinkTables(WriterContext& c);
void writeRecalcId(WriterContext& c);
// The SST with its CONTINUE records.
void writeSharedStrings(WriterContext& c);

// Writes the stream position of the sheet's BOF, about to be written, into its BOUNDSHEET.
void fixBoundSheetOffset(WriterContext& c);
// One worksheet substream, from the BOUNDSHEET fix-up to its EOF.
void writeWorksheet(WriterContext& c);
// Sheet records, by family, in the order writeWorksheet calls them.
void writePrintFlags(WriterContext& c);    // PRINTHEADERS, PRINTGRIDLINES
void writePageSetup(WriterContext& c);     // page breaks, HEADER, FOOTER, centring, margins, SETUP
void writeColumnFormats(WriterContext& c); // DEFCOLWIDTH, COLINFO
void writeAutoFilter(WriterContext& c);    // FILTERMODE, AUTOFILTERINFO, AUTOFILTER
void writeDimensions(WriterContext& c);    // DIMENSIONS
void writeRowFormats(WriterContext& c);    // ROW
void writeCells(WriterContext& c);         // BLANK, RK, NUMBER, LABELSST, BOOLERR, FORMULA ...
void writeWindow(WriterContext& c);        // WINDOW2, SCL, PANE, SELECTION
void writeMergedCells(WriterContext& c);   // MERGEDCELLS
void writeHyperlinks(WriterContext& c);    // HLINK, HLINKTOOLTIP
void writeConditionalFormats(WriterContext& c);  // CONDFMT, CF
void writeDataValidations(WriterContext& c);  // DVAL, DV
// Tokens relative to the cell at `row`, `col` (a validation's, a conditional format's)
// for the new file: as read while it keeps the link tables, else compiled again from
// `textOf()` (relative references as offsets, ptgRefN, with `offsets`); nothing when they
// cannot mean the same without new link entries.
std::optional<std::vector<std::uint8_t>> relativeTokensFor(WriterContext& c, const std::vector<std::uint8_t>& read,
                                                           const std::function<std::string()>& textOf, std::uint16_t row,
                                                           std::uint16_t col, bool offsets = false);
void writeSheetExtension(WriterContext& c);  // SHEETEXT, for a coloured tab
void writeSheetFeatures(WriterContext& c);   // FEATHEADR, for actions a protected sheet allows
// PROTECT, SCENPROTECT, OBJPROTECT and PASSWORD, for a protected sheet (after the page setup)
void writeSheetProtection(WriterContext& c);
// WINDOWPROTECT, PROTECT and PASSWORD of the workbook
void writeWorkbookProtection(WriterContext& c);

}  // namespace qvorn::biff
