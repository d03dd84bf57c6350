#include "biff/cell_records.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kIxfe = 0x0044;
constexpr std::int32_t kFormatInIxfe = 63;

}  // namespace

CellPlace readCellPlace(ReaderContext& c) {
  BodyReader body = c.body();
  CellPlace place{body.u16(0), body.u16(2), 0};
  if (!hasBiff2Layout(c)) {
    place.formatIndex = body.u16(4);
    return place;
  }
  place.formatIndex = body.u8(4) & 0x3F;
  if (place.formatIndex == kFormatInIxfe) {
    std::uint8_t previous[2] = {0, 0};
    auto found = c.stream.lookBack(previous);
    if (found && found->header.id == kIxfe && found->bodyBytes >= 2) {
      place.formatIndex = previous[0] | (previous[1] << 8);
    }
  }
  return place;
}

void addCell(ReaderContext& c, const CellPlace& place, model::XlCellType type, automation::VarType vt,
             std::uint64_t bits) {
  model::CWorksheet* sheet = c.sheet();
  if (sheet == nullptr) return;
  if (place.col < model::CCellStore::kCols) {
    sheet->Cells.store.insertScalar(place.row, static_cast<std::uint8_t>(place.col), type, place.formatIndex, vt,
                                    bits);
    return;
  }
  // A column beyond the grid keeps its number in the cell and lands on its low bits.
  model::CCell cell;
  cell.Row = place.row;
  cell.Col = place.col;
  cell.FormatIndex = place.formatIndex;
  cell.Type = type;
  cell.Value = automation::Variant::fromRawBits(vt, bits);
  sheet->Cells.store.insert(cell);
}

double decodeRk(std::uint32_t rk) {
  double value = (rk & 0x02) ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                             : std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
  return (rk & 0x01) ? value / 100 : value;
}

}  // namespace qvorn::biff
