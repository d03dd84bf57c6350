// Plain cell records: BLANK, INTEGER, NUMBER, BOOLERR, RK, MULRK, MULBLANK, LABELSST.

#include "biff/cell_records.h"

namespace qvorn::biff {

namespace {

using automation::VT_BOOL;
using automation::VT_EMPTY;
using automation::VT_UI1;
using automation::VT_UI2;
using automation::VT_UI4;

void onBlank(ReaderContext& c) { addCell(c, readCellPlace(c), model::xlCellTypeBlank, VT_EMPTY, 0); }

void onInteger(ReaderContext& c) {
  CellPlace place = readCellPlace(c);
  addCell(c, place, model::xlCellTypeInteger, VT_UI2, c.body().u16(7));
}

void onNumber(ReaderContext& c) {
  CellPlace place = readCellPlace(c);
  addNumberCell(c, place, model::xlCellTypeFloat, c.body().f64(cellFieldsOffset(c)));
}

// Error flag 0: a boolean, true exactly when the value byte is 1. Otherwise an error
// cell whose code is the value byte.
void onBoolErr(ReaderContext& c) {
  CellPlace place = readCellPlace(c);
  std::size_t at = cellFieldsOffset(c);
  std::uint8_t value = c.body().u8(at);
  if (c.body().u8(at + 1) == 0) {
    addCell(c, place, model::xlCellTypeBoolean, VT_BOOL, value == 1 ? 1 : 0);
  } else {
    addCell(c, place, model::xlCellTypeError, VT_UI1, value);
  }
}

void onRk(ReaderContext& c) {
  CellPlace place = readCellPlace(c);
  addNumberCell(c, place, model::xlCellTypeFloat, decodeRk(c.body().u32(6)));
}

// Entries from offset 4, then the last column: as many whole entries as the body holds.
void onMulRk(ReaderContext& c) {
  BodyReader body = c.body();
  CellPlace place{body.u16(0), body.u16(2), 0};
  std::size_t entries = body.size() >= 6 ? (body.size() - 6) / 6 : 0;
  for (std::size_t i = 0; i < entries; ++i) {
    CellPlace cell{place.row, static_cast<std::uint16_t>(place.col + i), body.u16(4 + 6 * i)};
    addNumberCell(c, cell, model::xlCellTypeFloat, decodeRk(body.u32(6 + 6 * i)));
  }
}

void onMulBlank(ReaderContext& c) {
  BodyReader body = c.body();
  CellPlace place{body.u16(0), body.u16(2), 0};
  std::size_t entries = body.size() >= 6 ? (body.size() - 6) / 2 : 0;
  for (std::size_t i = 0; i < entries; ++i) {
    CellPlace cell{place.row, static_cast<std::uint16_t>(place.col + i), body.u16(4 + 2 * i)};
    addCell(c, cell, model::xlCellTypeBlank, VT_EMPTY, 0);
  }
}

// The index is kept as it is, whether or not the table holds that many strings.
void onLabelSst(ReaderContext& c) {
  CellPlace place = readCellPlace(c);
  addCell(c, place, model::xlCellTypeString, VT_UI4, c.body().u32(6));
}

}  // namespace

bool isPlainCellRecord(std::uint16_t id) {
  switch (id) {
    case 0x0001: case 0x0201: case 0x0002: case 0x0003: case 0x0203: case 0x0005: case 0x0205:
    case 0x007E: case 0x027E: case 0x00BD: case 0x00BE: case 0x00FD:
      return true;
    default:
      return false;
  }
}

void addCellHandlers(HandlerTable& table) {
  table[0x0001] = onBlank;
  table[0x0201] = onBlank;
  table[0x0002] = onInteger;
  table[0x0003] = onNumber;
  table[0x0203] = onNumber;
  table[0x0005] = onBoolErr;
  table[0x0205] = onBoolErr;
  table[0x007E] = onRk;
  table[0x027E] = onRk;
  table[0x00BD] = onMulRk;
  table[0x00BE] = onMulBlank;
  table[0x00FD] = onLabelSst;
}

}  // namespace qvorn::biff
