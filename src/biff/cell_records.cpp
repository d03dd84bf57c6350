#include "biff/cell_records.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kIxfe = 0x0044;
constexpr std::int32_t kFormatInIxfe = 63;

}  // namespace

CellPlace readBiff2CellPlace(ReaderContext& c) {
  BodyReader body = c.body();
  CellPlace place{body.u16(0), body.u16(2), body.u8(4) & 0x3F};
  if (place.formatIndex == kFormatInIxfe) {
    std::uint8_t previous[2] = {0, 0};
    auto found = c.stream.lookBack(previous);
    if (found && found->header.id == kIxfe && found->bodyBytes >= 2) {
      place.formatIndex = previous[0] | (previous[1] << 8);
    }
  }
  return place;
}

void addCellBeyondGrid(model::CWorksheet& sheet, const CellPlace& place, model::XlCellType type,
                       automation::VarType vt, std::uint64_t bits) {
  model::CCell cell;
  cell.Row = place.row;
  cell.Col = place.col;
  cell.FormatIndex = place.formatIndex;
  cell.Type = type;
  cell.Value = automation::Variant::fromRawBits(vt, bits);
  sheet.Cells.store.insert(cell);
}

double decodeRk(std::uint32_t rk) {
  double value = (rk & 0x02) ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                             : std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
  return (rk & 0x01) ? value / 100 : value;
}

}  // namespace qvorn::biff
