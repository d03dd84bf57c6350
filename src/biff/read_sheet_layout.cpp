// Sheet layout records: DIMENSIONS, ROW, COLINFO, the default sizes and MERGEDCELLS.
// ROW, COLINFO and each MERGEDCELLS entry append one element in file order. The window
// and outline records are in read_sheet_window.cpp.

#include "biff/entry_count.h"
#include "biff/sheet_record_handlers.h"

namespace qvorn::biff {

namespace {

// A "one past the last" field as an inclusive last index; 0 stays 0.
std::uint16_t lastFromEnd(std::uint16_t end) { return end == 0 ? 0 : static_cast<std::uint16_t>(end - 1); }

void onDimensions(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  BodyReader body = c.body();
  // BIFF8 widens the row fields to 32 bits; their low 16 bits are the rows.
  std::size_t rowWidth = c.biff8() ? 4 : 2;
  sheet->UsedFirstRow = body.u16(0);
  sheet->UsedLastRow = lastFromEnd(body.u16(rowWidth));
  sheet->UsedFirstCol = body.u16(2 * rowWidth);
  sheet->UsedLastCol = lastFromEnd(body.u16(2 * rowWidth + 2));
}

constexpr std::uint16_t kRowHeightBits = 0x7FFF;  // bit 15 marks the default height
constexpr std::uint16_t kFormatIndexBits = 0x0FFF;

void onRow(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  BodyReader body = c.body();
  model::CRowFormat row;
  row.Row = body.u16(0);
  row.FirstCol = body.u16(2);
  row.LastCol = lastFromEnd(body.u16(4));
  std::uint16_t twips = body.u16(6) & kRowHeightBits;
  row.Height = twips / 20.0;  // every version's twips kept, fractions of a point too
  if (c.recordId() == 0x0008) {  // BIFF2's layout, whatever the file's version
    row.CellFormatIndex = body.i16(16);
  } else {
    std::uint8_t options = body.u8(12);
    row.OutlineLevels = options & 0x07;
    row.CollapsedOutline = (options >> 4) & 1;
    row.Hidden = (options >> 5) & 1;
    row.CellFormatIndex = static_cast<std::int16_t>(body.u16(14) & kFormatIndexBits);
  }
  sheet->RowFormats.append(std::move(row));
}

constexpr std::uint16_t kColumnsInSheet = 256;

void onColInfo(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  BodyReader body = c.body();
  model::CColumnFormat column;
  column.FirstCol = body.u16(0);
  // Files write 256 for "to the last column".
  std::uint16_t last = body.u16(2);
  column.LastCol = last == kColumnsInSheet ? kColumnsInSheet - 1 : last;
  column.Width = body.u16(4) / 256.0;
  column.CellFormatIndex = body.i16(6);
  std::uint16_t options = body.u16(8);
  column.Hidden = options & 1;
  column.OutlineLevels = static_cast<std::uint8_t>((options >> 8) & 0x07);
  column.CollapsedOutline = (options >> 12) & 1;
  sheet->ColumnFormats.append(std::move(column));
}

void onDefColWidth(ReaderContext& c) {
  if (model::CWorksheet* sheet = c.sheet()) sheet->StandardColWidth = c.body().u16(0);
}

// 1/256 of a character, rounded half up to whole characters.
void onStandardWidth(ReaderContext& c) {
  if (model::CWorksheet* sheet = c.sheet()) sheet->StandardColWidth = (c.body().u16(0) + 128) / 256;
}

void onDefaultRowHeight(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  std::uint16_t twips = c.recordId() == 0x0025 ? c.body().u16(0) & 0x0FFF : c.body().u16(2);
  sheet->StandardRowHeight = twips / 20.0;
}

// One range per 8-byte entry, as many as the count names and the body holds.
void onMergedCells(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  if (!sheet) return;
  BodyReader body = c.body();
  std::size_t count = entriesPresent(body, 2, 8, body.u16(0));
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = 2 + 8 * i;
    model::CMergedCell range;
    range.FirstRow = body.u16(at);
    range.LastRow = body.u16(at + 2);
    range.FirstCol = body.u8(at + 4);  // columns keep their low 8 bits
    range.LastCol = body.u8(at + 6);
    sheet->MergedCells.append(std::move(range));
  }
}

}  // namespace

void addSheetLayoutHandlers(HandlerTable& table) {
  table[0x0000] = onDimensions;
  table[0x0200] = onDimensions;
  table[0x0008] = onRow;
  table[0x0208] = onRow;
  table[0x007D] = onColInfo;
  table[0x0055] = onDefColWidth;
  table[0x0099] = onStandardWidth;
  table[0x0025] = onDefaultRowHeight;
  table[0x0225] = onDefaultRowHeight;
  table[0x00E5] = onMergedCells;
  addSheetWindowHandlers(table);
}

}  // namespace qvorn::biff
