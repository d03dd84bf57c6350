// The layout records of a worksheet: DEFCOLWIDTH and COLINFO, DIMENSIONS, ROW and
// MERGEDCELLS. Rows and columns are written in the order of their collections, as the
// model holds them.

#include "biff/field_values.h"
#include "biff/writer_context.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kDefColWidth = 0x0055;
constexpr std::uint16_t kColInfo = 0x007D;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kRow = 0x0208;
constexpr std::uint16_t kMergedCells = 0x00E5;

constexpr std::uint16_t kDefaultColumnWidth = 8;
// Spreadsheet programs write at most 1027 ranges in one MERGEDCELLS record.
constexpr std::size_t kMergedRangesPerRecord = 1027;
constexpr std::size_t kMergedRangeBytes = 8;

void writeColumn(WriterContext& c, const model::CColumnFormat& column) {
  std::uint16_t flags = 0;
  if (column.Hidden != 0) flags |= 0x0001;
  flags |= static_cast<std::uint16_t>((column.OutlineLevels & 7) << 8);
  if (column.CollapsedOutline != 0) flags |= 0x1000;
  c.body()
      .u16(low16(column.FirstCol))
      .u16(low16(column.LastCol))
      .u16(scaledTo16(column.Width, 256))
      .u16(low16(column.CellFormatIndex))
      .u16(flags)
      .u16(4);
  c.write(kColInfo);
}

void writeRow(WriterContext& c, const model::CRowFormat& row, std::uint16_t defaultTwips) {
  std::uint16_t twips = twipsOf(row.Height);
  bool standard = twips == defaultTwips;
  auto height = static_cast<std::uint16_t>(twips & 0x7FFF);
  if (standard) height |= 0x8000;
  std::uint32_t flags = row.OutlineLevels & 7u;
  if (row.CollapsedOutline != 0) flags |= 0x0010;
  if (row.Hidden != 0) flags |= 0x0020;
  if (!standard) flags |= 0x0040;
  flags |= 0x0100;
  flags |= (static_cast<std::uint32_t>(static_cast<std::uint16_t>(row.CellFormatIndex)) & 0x0FFF) << 16;
  c.body()
      .u16(row.Row)
      .u16(row.FirstCol)
      .u16(static_cast<std::uint16_t>(row.LastCol + 1))
      .u16(height)
      .u16(0)
      .u16(0)
      .u32(flags);
  c.write(kRow);
}

}  // namespace

void writeColumnFormats(WriterContext& c) {
  const model::CWorksheet& sheet = c.sheet();
  c.write16(kDefColWidth, sheet.StandardColWidth > 0 ? low16(sheet.StandardColWidth) : kDefaultColumnWidth);
  for (std::size_t i = 0; i < sheet.ColumnFormats.size(); ++i) writeColumn(c, sheet.ColumnFormats.at(i));
}

// The used range as CalcDimensions left it: rows as first and one past the last, and
// the same for columns.
void writeDimensions(WriterContext& c) {
  const model::CWorksheet& sheet = c.sheet();
  c.body()
      .u32(sheet.UsedFirstRow)
      .u32(std::uint32_t{sheet.UsedLastRow} + 1)
      .u16(sheet.UsedFirstCol)
      .u16(static_cast<std::uint16_t>(sheet.UsedLastCol + 1))
      .u16(0);
  c.write(kDimensions);
}

void writeRowFormats(WriterContext& c) {
  const model::CWorksheet& sheet = c.sheet();
  std::uint16_t defaultTwips = twipsOf(sheet.StandardRowHeight);
  for (std::size_t i = 0; i < sheet.RowFormats.size(); ++i) writeRow(c, sheet.RowFormats.at(i), defaultTwips);
}

void writeMergedCells(WriterContext& c) {
  const model::CMergedCells& merged = c.sheet().MergedCells;
  writeCountedList(c, kMergedCells, merged.size(), kMergedRangeBytes, kMergedRangesPerRecord,
                   [&](RecordBody& b, std::size_t i) {
                     const model::CMergedCell& m = merged.at(i);
                     b.u16(low16(m.FirstRow)).u16(low16(m.LastRow)).u16(low8(m.FirstCol)).u16(low8(m.LastCol));
                   });
}

}  // namespace qvorn::biff
