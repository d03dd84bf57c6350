// XFEXT: the colours Excel 2007 and later give a cell format beside its palette indexes
// (full RGB, theme colours, a tint), kept in the format's ExactColors; the text colour goes
// to the format's font (a font's first such colour stands). Each ExtProp names its kind and
// size; one that does not fit the record ends it, kinds without a place here are passed over.

#include <cmath>

#include "biff/reader_context.h"

namespace qvorn::biff {

namespace {

constexpr std::size_t kHeader = 20;     // FrtHeader, reserved, ixfe, reserved, cexts
constexpr std::size_t kColorSize = 20;  // ExtProp header and FullColorExt
constexpr std::uint16_t kMaxXfIndex = 4050;

// A FullColorExt at `at`: automatic, indexed, RGBA or themed, with its tint; nothing for
// "not set" or a kind no file has.
model::CExtendedColor fullColor(const BodyReader& body, std::size_t at) {
  using Color = model::CExtendedColor;
  Color color;
  std::uint16_t kind = body.u16(at);
  std::int16_t tint = body.i16(at + 2);
  std::uint32_t value = body.u32(at + 4);
  switch (kind) {
    case 0: color.kind = Color::kAuto; break;
    case 1:
      color.kind = Color::kIndexed;
      color.value = value & 0x7F;
      break;
    case 2:  // red, green, blue, alpha bytes: kept as opaque ARGB
      color.kind = Color::kRgb;
      color.value = 0xFF000000u | (value & 0xFF) << 16 | (value & 0xFF00) | (value >> 16 & 0xFF);
      break;
    case 3:
      color.kind = Color::kTheme;
      color.value = value & 0xFF;
      break;
    default: return Color();
  }
  color.tint = tint / 32767.0;
  return color;
}

// The ExactColors slot of a colour ExtProp's kind, or -1.
int slotOf(std::uint16_t type) {
  switch (type) {
    case 0x04: return static_cast<int>(model::CXFormat::kExactPatternColor);
    case 0x05: return static_cast<int>(model::CXFormat::kExactBackColor);
    case 0x07: return model::xlEdgeTop;
    case 0x08: return model::xlEdgeBottom;
    case 0x09: return model::xlEdgeLeft;
    case 0x0A: return model::xlEdgeRight;
    default: return -1;
  }
}

void onXfExt(ReaderContext& c) {
  if (!c.biff8()) return;
  BodyReader body = c.body();
  if (!body.has(0, kHeader)) return;
  std::uint16_t xf = body.u16(14);
  std::size_t count = body.u16(18);
  if (xf > kMaxXfIndex || xf >= c.workbook.CellFormats.size()) return;
  model::CXFormat& format = c.workbook.CellFormats.at(xf);
  std::size_t at = kHeader;
  for (std::size_t i = 0; i < count && body.has(at, 4); ++i) {
    std::uint16_t type = body.u16(at), size = body.u16(at + 2);
    if (size < 4 || !body.has(at, size)) break;
    if (size >= kColorSize) {
      model::CExtendedColor color = fullColor(body, at + 4);
      if (int slot = slotOf(type); slot >= 0) {
        format.ExactColors[static_cast<std::size_t>(slot)] = color;
      } else if (type == 0x0B) {
        format.ExactColors[model::xlDiagonalDown] = format.ExactColors[model::xlDiagonalUp] = color;
      } else if (type == 0x0D && format.FontIndex >= 0 &&
                 static_cast<std::size_t>(format.FontIndex) < c.workbook.XFonts.size()) {
        model::CXFont& font = c.workbook.XFonts.at(static_cast<std::size_t>(format.FontIndex));
        if (!font.ExactColor.present()) font.ExactColor = color;
      }
    }
    at += size;
  }
}

}  // namespace

void addXfExtensionHandlers(HandlerTable& table) { table[0x087D] = onXfExt; }

}  // namespace qvorn::biff
