#include "model/format_records.h"

namespace qvorn::model {

namespace {

std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}

void put16(std::span<std::uint8_t> b, std::size_t at, std::uint32_t value) {
  b[at] = static_cast<std::uint8_t>(value);
  b[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t value) {
  put16(b, at, value);
  put16(b, at + 2, value >> 16);
}

// `width` bits of `value` placed at bit `shift`.
constexpr std::uint32_t bits(std::uint32_t value, unsigned width, unsigned shift) {
  return (value & ((1u << width) - 1)) << shift;
}

// `width` bits of `field` from bit `shift`.
constexpr std::uint32_t take(std::uint32_t field, unsigned width, unsigned shift) {
  return (field >> shift) & ((1u << width) - 1);
}

constexpr std::uint16_t kFontOptionsKept = 0x0A;  // italic, strikethrough
constexpr std::uint16_t kBoldWeight = 700;
constexpr std::uint16_t kNormalWeight = 400;
constexpr std::int32_t kBoldStyle = 1;

}  // namespace

// --- FONT ---

FontRecordFields unpackFontFields(std::span<const std::uint8_t, kFontFixedSize> body) {
  FontRecordFields f;
  f.height = u16(body, 0);
  f.options = u16(body, 2);
  f.colorIndex = u16(body, 4);
  f.weight = u16(body, 6);
  f.escapement = u16(body, 8);
  f.underline = body[10];
  f.family = body[11];
  f.charSet = body[12];
  return f;
}

std::array<std::uint8_t, kFontFixedSize> packFontFields(const FontRecordFields& f) {
  std::array<std::uint8_t, kFontFixedSize> body{};
  put16(body, 0, f.height);
  put16(body, 2, f.options);
  put16(body, 4, f.colorIndex);
  put16(body, 6, f.weight);
  put16(body, 8, f.escapement);
  body[10] = f.underline;
  body[11] = f.family;
  body[12] = f.charSet;
  return body;
}

void applyFontFields(const FontRecordFields& f, CXFont& font) {
  font.Height = f.height;
  font.Style = (f.options & kFontOptionsKept) | (f.weight >= kBoldWeight ? kBoldStyle : 0);
  font.Underline = f.underline;
  font.SubSuperScript = f.escapement;
  font.CharSet = f.charSet;
  font.ColorIndex = f.colorIndex;
}

FontRecordFields fontFieldsOf(const CXFont& font) {
  FontRecordFields f;
  f.height = static_cast<std::uint16_t>(static_cast<std::uint64_t>(font.Height));  // twips, low 16 bits
  f.options = static_cast<std::uint16_t>(font.Style & kFontOptionsKept);
  f.colorIndex = static_cast<std::uint16_t>(font.ColorIndex);
  f.weight = (font.Style & kBoldStyle) != 0 ? kBoldWeight : kNormalWeight;
  f.escapement = static_cast<std::uint16_t>(font.SubSuperScript);
  f.underline = font.Underline;
  f.family = 0;
  f.charSet = font.CharSet;
  return f;
}

// --- XF ---

namespace {

constexpr std::uint8_t kWrap = 1;    // TextControl bit 0
constexpr std::uint8_t kShrink = 2;  // TextControl bit 1

}  // namespace

XfRecordBody packXfRecord(const CXFormat& x) {
  const CBorders& b = x.Borders;
  XfRecordBody body{};
  put16(body, 0, static_cast<std::uint32_t>(x.FontIndex));
  put16(body, 2, static_cast<std::uint32_t>(x.NumberFormatIndex));
  put16(body, 4, bits(x.CellProtection, 2, 0) | bits(x.Type, 1, 2) | bits(x.ParentStyleIndex, 12, 4));
  body[6] = static_cast<std::uint8_t>(bits(x.HorizAlignment, 3, 0) | bits(x.TextControl & kWrap, 1, 3) |
                                      bits(x.VertAlignment, 3, 4));
  body[7] = x.TextRotationAngle;
  body[8] = static_cast<std::uint8_t>(bits(x.TextIndent, 4, 0) | bits((x.TextControl & kShrink) >> 1, 1, 4));
  body[9] = static_cast<std::uint8_t>(bits(x.AttributeFlags, 6, 2));

  // One diagonal style and colour for both diagonals: line 5 wins over line 4.
  std::uint32_t diagonalFlags = 0;
  const CBorder* diagonal = nullptr;
  if (b[xlDiagonalDown].LineStyle != 0) {
    diagonalFlags |= 1u << 30;
    diagonal = &b[xlDiagonalDown];
  }
  if (b[xlDiagonalUp].LineStyle != 0) {
    diagonalFlags |= 1u << 31;
    diagonal = &b[xlDiagonalUp];
  }
  auto color = [](const CBorder& line) { return static_cast<std::uint32_t>(line.ColorIndex); };
  put32(body, 10,
        bits(b[xlEdgeLeft].LineStyle, 4, 0) | bits(b[xlEdgeRight].LineStyle, 4, 4) |
            bits(b[xlEdgeTop].LineStyle, 4, 8) | bits(b[xlEdgeBottom].LineStyle, 4, 12) |
            bits(color(b[xlEdgeLeft]), 7, 16) | bits(color(b[xlEdgeRight]), 7, 23) | diagonalFlags);
  put32(body, 14,
        bits(color(b[xlEdgeTop]), 7, 0) | bits(color(b[xlEdgeBottom]), 7, 7) |
            (diagonal ? bits(color(*diagonal), 7, 14) | bits(diagonal->LineStyle, 4, 21) : 0) |
            bits(x.Interior.Pattern, 6, 26));
  put16(body, 18,
        bits(static_cast<std::uint32_t>(x.Interior.PatternColorIndex), 7, 0) |
            bits(static_cast<std::uint32_t>(x.Interior.ColorIndex), 7, 7));
  return body;
}

CXFormat unpackXfRecord(std::span<const std::uint8_t, kXfRecordSize> body) {
  CXFormat x;
  x.FontIndex = u16(body, 0);
  x.NumberFormatIndex = u16(body, 2);
  std::uint16_t kind = u16(body, 4);
  x.CellProtection = static_cast<std::uint8_t>(take(kind, 2, 0));
  x.Type = static_cast<std::uint8_t>(take(kind, 1, 2));
  x.ParentStyleIndex = static_cast<std::uint16_t>(take(kind, 12, 4));
  x.HorizAlignment = static_cast<std::uint8_t>(take(body[6], 3, 0));
  x.VertAlignment = static_cast<std::uint8_t>(take(body[6], 3, 4));
  x.TextRotationAngle = body[7];
  x.TextIndent = static_cast<std::uint8_t>(take(body[8], 4, 0));
  x.TextControl = static_cast<std::uint8_t>((take(body[8], 1, 4) ? kShrink : 0) | (take(body[6], 1, 3) ? kWrap : 0));
  x.AttributeFlags = static_cast<std::uint8_t>(take(body[9], 6, 2));

  std::uint32_t lines = u32(body, 10), more = u32(body, 14);
  CBorders& b = x.Borders;
  b[xlEdgeLeft] = {static_cast<std::int32_t>(take(lines, 7, 16)), static_cast<std::uint8_t>(take(lines, 4, 0))};
  b[xlEdgeRight] = {static_cast<std::int32_t>(take(lines, 7, 23)), static_cast<std::uint8_t>(take(lines, 4, 4))};
  b[xlEdgeTop] = {static_cast<std::int32_t>(take(more, 7, 0)), static_cast<std::uint8_t>(take(lines, 4, 8))};
  b[xlEdgeBottom] = {static_cast<std::int32_t>(take(more, 7, 7)), static_cast<std::uint8_t>(take(lines, 4, 12))};
  CBorder diagonal{static_cast<std::int32_t>(take(more, 7, 14)), static_cast<std::uint8_t>(take(more, 4, 21))};
  if (take(lines, 1, 30)) b[xlDiagonalDown] = diagonal;
  if (take(lines, 1, 31)) b[xlDiagonalUp] = diagonal;
  x.Interior.Pattern = static_cast<std::uint8_t>(take(more, 6, 26));

  std::uint16_t fill = u16(body, 18);
  x.Interior.PatternColorIndex = static_cast<std::int32_t>(take(fill, 7, 0));
  x.Interior.ColorIndex = static_cast<std::int32_t>(take(fill, 7, 7));
  return x;
}

}  // namespace qvorn::model
