// XFCRC and the XFEXT records after the XF records: the colours a cell format has beside its
// palette indexes (model::CXFormat::ExactColors, its font's ExactColor), so that Excel 2007
// and later show them while older readers keep the indexes. XFCRC holds the checksum of the
// XF records' bodies, which tells a reader the extensions still belong to those XFs.

#include <cmath>

#include "biff/writer_context.h"
#include "biff/xf_extensions.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kXfCrc = 0x087C;
constexpr std::uint16_t kXfExt = 0x087D;
constexpr std::size_t kMaxXfs = 4050;  // the XFs extensions may name

// The checksum of the Office shared formats: polynomial 0xAF, most significant bit first.
const std::array<std::uint32_t, 256>& crcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t value = i << 24;
      for (int bit = 0; bit < 8; ++bit) value = (value & 0x80000000u) ? (value << 1) ^ 0xAFu : value << 1;
      t[i] = value;
    }
    return t;
  }();
  return table;
}

void frtHeader(RecordBody& b, std::uint16_t id) { b.u16(id).u16(0).u32(0).u32(0); }

// One colour ExtProp: its kind, then a FullColorExt.
void colorProperty(RecordBody& b, std::uint16_t type, const model::CExtendedColor& color) {
  using Color = model::CExtendedColor;
  std::uint16_t kind = 4;
  std::uint32_t value = 0;
  switch (color.kind) {
    case Color::kAuto: kind = 0; break;
    case Color::kIndexed: kind = 1, value = color.value; break;
    case Color::kRgb:  // red, green, blue, alpha bytes
      kind = 2;
      value = (color.value >> 16 & 0xFF) | (color.value & 0xFF00) | (color.value & 0xFF) << 16 | (color.value >> 24) << 24;
      break;
    case Color::kTheme: kind = 3, value = color.value; break;
    default: break;
  }
  auto tint = static_cast<std::int16_t>(std::lround(std::clamp(color.tint, -1.0, 1.0) * 32767));
  b.u16(type).u16(20).u16(kind).u16(static_cast<std::uint16_t>(tint)).u32(value).u32(0).u32(0);
}

}  // namespace

void XfChecksum::add(std::span<const std::uint8_t> body) {
  const auto& table = crcTable();
  for (std::uint8_t byte : body) crc_ = (crc_ << 8) ^ table[(crc_ >> 24) ^ byte];
  ++count_;
}

void writeXfExtensions(WriterContext& c, const XfChecksum& checksum) {
  const model::CXFormats& formats = c.workbook.CellFormats;
  std::size_t count = std::min(formats.size(), checksum.count());
  auto fontColor = [&](const model::CXFormat& f) -> model::CExtendedColor {
    if (f.FontIndex < 0 || static_cast<std::size_t>(f.FontIndex) >= c.workbook.XFonts.size()) return {};
    return c.workbook.XFonts.at(static_cast<std::size_t>(f.FontIndex)).ExactColor;
  };
  bool any = false;
  for (std::size_t i = 0; i < count && !any; ++i) {
    const model::CXFormat& f = formats.at(i);
    any = fontColor(f).present() || std::any_of(f.ExactColors.begin(), f.ExactColors.end(), [](const auto& e) { return e.present(); });
  }
  if (!any || checksum.count() > kMaxXfs) return;
  RecordBody& crc = c.body();
  frtHeader(crc, kXfCrc);
  crc.u16(0).u16(static_cast<std::uint16_t>(checksum.count())).u32(checksum.value());
  c.write(kXfCrc);
  struct Slot {
    std::uint16_t type;
    std::size_t slot;
  };
  static constexpr Slot kSlots[] = {{0x04, model::CXFormat::kExactPatternColor}, {0x05, model::CXFormat::kExactBackColor},
                                    {0x07, model::xlEdgeTop},  {0x08, model::xlEdgeBottom},
                                    {0x09, model::xlEdgeLeft}, {0x0A, model::xlEdgeRight}};
  for (std::size_t i = 0; i < count; ++i) {
    const model::CXFormat& f = formats.at(i);
    std::vector<std::pair<std::uint16_t, model::CExtendedColor>> properties;
    for (const Slot& s : kSlots) {
      if (f.ExactColors[s.slot].present()) properties.emplace_back(s.type, f.ExactColors[s.slot]);
    }
    const model::CExtendedColor& diagonal = f.ExactColors[model::xlDiagonalDown].present() ? f.ExactColors[model::xlDiagonalDown]
                                                                                           : f.ExactColors[model::xlDiagonalUp];
    if (diagonal.present()) properties.emplace_back(0x0B, diagonal);
    if (model::CExtendedColor text = fontColor(f); text.present()) properties.emplace_back(0x0D, text);
    if (properties.empty()) continue;
    RecordBody& b = c.body();
    frtHeader(b, kXfExt);
    b.u16(0).u16(static_cast<std::uint16_t>(i)).u16(0).u16(static_cast<std::uint16_t>(properties.size()));
    for (const auto& [type, color] : properties) colorProperty(b, type, color);
    c.write(kXfExt);
  }
}

}  // namespace qvorn::biff
