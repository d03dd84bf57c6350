// Conditional formats: CONDFMT, its ranges and how many rules follow it, then each CF
// with its kind, comparison, the parts of its format (a DXFN) and its two formulas. A CF
// outside a CONDFMT group is passed over, as Excel does. Before BIFF8 there are none;
// a group there is only counted.

#include <optional>

#include "biff/reader_context.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kCf = 0x01B1;

// DXFN: which parts follow, and whether each field of a part is set (a "no change" bit).
constexpr std::uint32_t kLeftNinch = 1u << 10, kRightNinch = 1u << 11, kTopNinch = 1u << 12, kBottomNinch = 1u << 13;
constexpr std::uint32_t kPatternNinch = 1u << 16, kForeNinch = 1u << 17, kBackNinch = 1u << 18;
constexpr std::uint32_t kHasNumber = 1u << 25, kHasFont = 1u << 26, kHasAlignment = 1u << 27;
constexpr std::uint32_t kHasBorder = 1u << 28, kHasPattern = 1u << 29, kHasProtection = 1u << 30;
constexpr std::uint16_t kUserNumber = 1;
constexpr std::size_t kFontSize = 118;

// DXFFntD: style bits and their "no change" flags, weight, underline, colour.
void readFont(const BodyReader& body, std::size_t at, model::CConditionalStyle& style) {
  std::uint32_t ts = body.u32(at + 68), tsNinch = body.u32(at + 88);
  style.hasFont = true;
  if (!(tsNinch & 0x02)) style.italic = (ts & 0x02) ? 1 : 0;
  if (!(tsNinch & 0x80)) style.strike = (ts & 0x80) ? 1 : 0;
  if (body.u32(at + 100) == 0) style.bold = body.u16(at + 72) >= 700 ? 1 : 0;
  if (body.u32(at + 96) == 0) style.underline = body.u8(at + 76);
  style.fontColor = body.u32(at + 80);
}

// The format's parts from `at`; false when a part it names runs past the body.
bool readStyle(const BodyReader& body, std::size_t& at, model::CConditionalStyle& style) {
  if (!body.has(at, 6)) return false;
  std::uint32_t flags = body.u32(at);
  std::uint16_t more = body.u16(at + 4);
  at += 6;
  if (flags & kHasNumber) {
    std::size_t size = 2;
    if (more & kUserNumber) {
      if (!body.has(at, 2)) return false;
      size = std::max<std::size_t>(body.u16(at), 2);
    }
    if (!body.has(at, size)) return false;
    at += size;
  }
  if (flags & kHasFont) {
    if (!body.has(at, kFontSize)) return false;
    readFont(body, at, style);
    at += kFontSize;
  }
  if (flags & kHasAlignment) {
    if (!body.has(at, 8)) return false;
    at += 8;
  }
  if (flags & kHasBorder) {
    if (!body.has(at, 8)) return false;
    std::uint32_t lines = body.u32(at), colors = body.u32(at + 4);
    style.hasBorders = true;
    const std::uint32_t ninch[4] = {kLeftNinch, kRightNinch, kTopNinch, kBottomNinch};
    const std::uint8_t color[4] = {static_cast<std::uint8_t>((lines >> 16) & 0x7F), static_cast<std::uint8_t>((lines >> 23) & 0x7F),
                                   static_cast<std::uint8_t>(colors & 0x7F), static_cast<std::uint8_t>((colors >> 7) & 0x7F)};
    for (std::size_t side = 0; side < 4; ++side) {
      model::CConditionalBorder& b = style.borders[side];
      b.set = !(flags & ninch[side]);
      b.style = static_cast<std::uint8_t>((lines >> (4 * side)) & 0x0F);
      b.color = color[side];
    }
    at += 8;
  }
  if (flags & kHasPattern) {
    if (!body.has(at, 4)) return false;
    std::uint32_t fill = body.u32(at);
    style.hasFill = true;
    style.patternSet = !(flags & kPatternNinch);
    style.foreSet = !(flags & kForeNinch);
    style.backSet = !(flags & kBackNinch);
    style.pattern = static_cast<std::uint8_t>((fill >> 10) & 0x3F);
    style.fore = static_cast<std::uint8_t>((fill >> 16) & 0x7F);
    style.back = static_cast<std::uint8_t>((fill >> 23) & 0x7F);
    at += 4;
  }
  if (flags & kHasProtection) {
    if (!body.has(at, 2)) return false;
    at += 2;
  }
  return true;
}

// CF: kind, comparison, the two formulas' sizes, the format, the formulas.
std::optional<model::CConditionalRule> readRule(const BodyReader& body) {
  if (!body.has(0, 6)) return std::nullopt;
  model::CConditionalRule rule;
  rule.type = body.u8(0);
  rule.comparison = body.u8(1);
  std::size_t size1 = body.u16(2), size2 = body.u16(4);
  if (rule.type != model::CConditionalRule::kCellValue && rule.type != model::CConditionalRule::kFormula) return std::nullopt;
  std::size_t at = 6;
  if (!readStyle(body, at, rule.style)) return std::nullopt;
  if (!body.has(at, size1 + size2)) return std::nullopt;
  std::span<const std::uint8_t> first = body.bytes(at, size1), second = body.bytes(at + size1, size2);
  rule.formula1.assign(first.begin(), first.end());
  rule.formula2.assign(second.begin(), second.end());
  return rule;
}

// CONDFMT: the rule count, flags, the bounding range and the ranges; nothing when the
// ranges do not read whole.
std::optional<model::CConditionalFormat> readGroup(const BodyReader& body) {
  if (!body.has(0, 14)) return std::nullopt;
  model::CConditionalFormat format;
  format.flags = body.u16(2);
  format.bound = {body.u16(4), body.u16(6), body.u16(8), body.u16(10)};
  std::size_t count = body.u16(12);
  // Each range takes 8 bytes: the count cannot claim more than the body holds.
  if (count == 0 || !body.has(14, 8 * count)) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = 14 + 8 * i;
    format.ranges.push_back({body.u16(at), body.u16(at + 2), body.u16(at + 4), body.u16(at + 6)});
  }
  return format;
}

void onCondFmt(ReaderContext& c) {
  model::CWorksheet* sheet = c.inSheet ? c.sheet() : nullptr;
  if (!c.biff8()) {
    notePassedOver(c, model::ContentKind::ConditionalFormat12);
    return;
  }
  BodyReader body = c.body();
  std::size_t count = body.has(0, 2) ? body.u16(0) : 0;
  std::optional<model::CConditionalFormat> format = readGroup(body);
  for (std::size_t i = 0; i < count; ++i) {
    if (!c.stream.readHeader()) break;
    if (c.stream.header().id != kCf) {
      c.stream.unreadHeader();
      break;
    }
    c.stream.readBody();
    if (!format) continue;
    // A rule that does not read whole is left out; the others stand.
    if (std::optional<model::CConditionalRule> rule = readRule(c.body())) format->rules.push_back(std::move(*rule));
  }
  if (sheet != nullptr && format && !format->rules.empty()) sheet->ConditionalFormats.push_back(std::move(*format));
}

}  // namespace

void addConditionalFormatHandlers(HandlerTable& table) { table[0x01B0] = onCondFmt; }

}  // namespace qvorn::biff
