#include "biff/xf_records.h"

#include <array>

#include "model/format_records.h"

namespace qvorn::biff {

namespace {

using model::CBorder;
using model::CXFormat;

// `width` bits of `field` from bit `shift`.
constexpr std::uint32_t take(std::uint32_t field, unsigned width, unsigned shift) {
  return (field >> shift) & ((1u << width) - 1);
}

// A border line from its style and colour fields.
CBorder line(std::uint32_t field, unsigned styleWidth, unsigned styleShift, unsigned colorWidth, unsigned colorShift) {
  return {static_cast<std::int32_t>(take(field, colorWidth, colorShift)),
          static_cast<std::uint8_t>(take(field, styleWidth, styleShift))};
}

// BIFF4 to BIFF7 keep the text orientation in two bits: none, stacked, 90 and 180.
std::uint8_t rotationOf(std::uint32_t orientation) {
  constexpr std::array<std::uint8_t, 4> kAngles = {0, 255, 90, 180};
  return kAngles[orientation & 3];
}

constexpr std::uint8_t kWrapText = 1;  // TextControl: wrap
constexpr std::uint8_t kThin = 1;      // XlLineStyle xlThin
constexpr std::int32_t kBiff2BorderColor = 8;
constexpr std::uint8_t kBiff2ShadePattern = 17;

// Protection bits and the style flag, in the byte that BIFF3 to BIFF8 share.
void applyKind(CXFormat& x, std::uint8_t kind) {
  x.CellProtection = static_cast<std::uint8_t>(take(kind, 2, 0));
  x.Type = static_cast<std::uint8_t>(take(kind, 1, 2));
}

// Horizontal alignment and the wrap bit, in the byte that BIFF3 to BIFF7 share.
void applyAlignment(CXFormat& x, std::uint8_t alignment) {
  x.HorizAlignment = static_cast<std::uint8_t>(take(alignment, 3, 0));
  if (take(alignment, 1, 3)) x.TextControl = kWrapText;
}

}  // namespace

CXFormat unpackXfBiff2(const BodyReader& body) {
  CXFormat x;
  x.FontIndex = body.u8(0);
  std::uint8_t format = body.u8(2);
  x.NumberFormatIndex = static_cast<std::int32_t>(take(format, 6, 0));
  x.CellProtection = static_cast<std::uint8_t>(format >> 6);
  std::uint8_t looks = body.u8(3);
  x.HorizAlignment = static_cast<std::uint8_t>(take(looks, 3, 0));
  constexpr std::array<model::XlBordersIndex, 4> kEdges = {model::xlEdgeLeft, model::xlEdgeRight, model::xlEdgeTop,
                                                           model::xlEdgeBottom};
  for (std::size_t i = 0; i < kEdges.size(); ++i) {
    if (take(looks, 1, 3 + static_cast<unsigned>(i))) x.Borders[kEdges[i]] = {kBiff2BorderColor, kThin};
  }
  if (take(looks, 1, 7)) {
    x.Interior = {kBiff2ShadePattern, model::ColorPalette::kSystemForeground, model::ColorPalette::kSystemForeground};
  }
  return x;
}

CXFormat unpackXfBiff3(const BodyReader& body, bool biff4) {
  CXFormat x;
  x.FontIndex = body.u8(0);
  x.NumberFormatIndex = body.u8(1);
  applyKind(x, body.u8(2));
  std::uint8_t alignment = body.u8(4);
  applyAlignment(x, alignment);
  if (biff4) {
    x.VertAlignment = static_cast<std::uint8_t>(take(alignment, 2, 4));
    x.TextRotationAngle = rotationOf(take(alignment, 2, 6));
  }
  std::uint16_t fill = body.u16(6);
  x.Interior.Pattern = static_cast<std::uint8_t>(take(fill, 6, 0));
  x.Interior.PatternColorIndex = static_cast<std::int32_t>(take(fill, 5, 6));
  x.Interior.ColorIndex = static_cast<std::int32_t>(take(fill, 5, 11));
  std::uint32_t lines = body.u32(8);
  x.Borders[model::xlEdgeTop] = line(lines, 3, 0, 5, 3);
  x.Borders[model::xlEdgeLeft] = line(lines, 3, 8, 5, 11);
  x.Borders[model::xlEdgeBottom] = line(lines, 3, 16, 5, 19);
  x.Borders[model::xlEdgeRight] = line(lines, 3, 24, 5, 27);
  return x;
}

CXFormat unpackXfBiff5(const BodyReader& body) {
  CXFormat x;
  x.FontIndex = body.u16(0);
  x.NumberFormatIndex = body.u16(2);
  applyKind(x, body.u8(4));
  std::uint8_t alignment = body.u8(6);
  applyAlignment(x, alignment);
  x.VertAlignment = static_cast<std::uint8_t>(take(alignment, 3, 4));
  x.TextRotationAngle = rotationOf(take(body.u8(7), 2, 0));
  std::uint32_t fill = body.u32(8);
  x.Interior.PatternColorIndex = static_cast<std::int32_t>(take(fill, 7, 0));
  x.Interior.ColorIndex = static_cast<std::int32_t>(take(fill, 7, 7));
  x.Interior.Pattern = static_cast<std::uint8_t>(take(fill, 6, 16));
  x.Borders[model::xlEdgeBottom] = line(fill, 3, 22, 7, 25);
  std::uint32_t lines = body.u32(12);
  x.Borders[model::xlEdgeTop] = line(lines, 3, 0, 7, 9);
  x.Borders[model::xlEdgeLeft] = line(lines, 3, 3, 7, 16);
  x.Borders[model::xlEdgeRight] = line(lines, 3, 6, 7, 23);
  return x;
}

CXFormat unpackXfBiff8(const BodyReader& body) {
  model::XfRecordBody bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = body.u8(i);
  return model::unpackXfRecord(bytes);
}

}  // namespace qvorn::biff
