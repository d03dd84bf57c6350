#pragma once

// What every cell record starts with: row, column and cell format, and how a cell is
// placed in the current worksheet. Shared by the plain, text and formula cell handlers.

#include <bit>
#include <cstdint>
#include <string_view>

#include "biff/reader_context.h"
#include "model/cells.h"

namespace qvorn::biff {

struct CellPlace {
  std::uint16_t row;
  std::uint16_t col;
  std::int32_t formatIndex;
};

// Whether a cell record has the BIFF2 layout (three attribute bytes in place of a 16-bit
// cell format). The record id decides, not the file's version: BIFF2's BLANK, INTEGER,
// NUMBER, LABEL and BOOLERR (0x0001 to 0x0005) keep their layout in any stream, as
// writers put them into BIFF3 and BIFF4 files too, and BIFF2 files may hold the later
// ids (0x02xx). FORMULA's BIFF2 id 0x0006 is the id of the later layout from BIFF5 on.
constexpr bool hasBiff2CellLayout(std::uint16_t id, int fileFormat) {
  return (id >= 0x0001 && id <= 0x0005) || (id == 0x0006 && fileFormat <= xlExcel40);
}
inline bool hasBiff2Layout(const ReaderContext& c) { return hasBiff2CellLayout(c.recordId(), c.fileFormat); }

// Row at 0, column at 2, then the cell format: a 16-bit index at 4; in the BIFF2 layout
// the low 6 bits of the attribute byte at 4, where 63 means the index is in the IXFE
// record just before the cell.
CellPlace readBiff2CellPlace(ReaderContext& c);
inline CellPlace readCellPlace(ReaderContext& c) {
  if (hasBiff2Layout(c)) return readBiff2CellPlace(c);
  BodyReader body = c.body();
  return CellPlace{body.u16(0), body.u16(2), body.u16(4)};
}

// Where a cell record's own fields start after its place: 6, or 7 in the BIFF2 layout
// (after the three attribute bytes).
inline std::size_t cellFieldsOffset(const ReaderContext& c) { return hasBiff2Layout(c) ? 7 : 6; }

// A cell whose column lies beyond the grid: it keeps its number and lands on its low bits.
void addCellBeyondGrid(model::CWorksheet& sheet, const CellPlace& place, model::XlCellType type,
                       automation::VarType vt, std::uint64_t bits);

// Adds a cell with a scalar value to the current worksheet (none outside a sheet).
inline void addCell(ReaderContext& c, const CellPlace& place, model::XlCellType type, automation::VarType vt,
                    std::uint64_t bits) {
  model::CWorksheet* sheet = c.sheet();
  if (sheet == nullptr) return;
  if (place.col < model::CCellStore::kCols) {
    sheet->Cells.store.insertScalar(place.row, static_cast<std::uint8_t>(place.col), type, place.formatIndex, vt,
                                    bits);
    return;
  }
  addCellBeyondGrid(*sheet, place, type, vt, bits);
}

inline void addNumberCell(ReaderContext& c, const CellPlace& place, model::XlCellType type, double value) {
  addCell(c, place, type, automation::VT_R8, std::bit_cast<std::uint64_t>(value));
}

// A text cell: the text into the shared strings and the cell holding its position, or,
// for a sheet read on its own thread, into the sheet's own table until the join.
void addTextCell(ReaderContext& c, const CellPlace& place, model::XlCellType type, std::string_view text);
// A string cell whose text has formatting runs (none: a plain text cell).
void addRichTextCell(ReaderContext& c, const CellPlace& place, std::string_view text, std::vector<TextRun> runs);

// An RK value: a 30-bit integer or the high 32 bits of a double, divided by 100 when
// its lowest bit is set.
double decodeRk(std::uint32_t rk);

}  // namespace qvorn::biff
