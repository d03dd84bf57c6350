// Conditional formats: a CONDFMT for each format and a CF for each of its rules, after
// the merged cells. A rule's tokens are written as read while the file keeps the link
// tables they were read with; otherwise they are compiled again from their texts (with
// relative references as offsets from the bounding range's first cell, as Excel has them), and
// a rule that does not compile to tokens of the same meaning is left out and counted.

#include "biff/formula_plan.h"
#include "biff/writer_context.h"
#include "formula/cell_formula.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kCondFmt = 0x01B0;
constexpr std::uint16_t kCf = 0x01B1;

// DXFN: every "no change" bit of the first 22 set, then cleared for what the rule sets.
constexpr std::uint32_t kAllUnchanged = 0x003FFFFF;
constexpr std::uint32_t kSideNinch[4] = {1u << 10, 1u << 11, 1u << 12, 1u << 13};
constexpr std::uint32_t kPatternNinch = 1u << 16, kForeNinch = 1u << 17, kBackNinch = 1u << 18;
constexpr std::uint32_t kHasFont = 1u << 26, kHasBorder = 1u << 28, kHasPattern = 1u << 29;
constexpr std::size_t kStyleMaxSize = 6 + 118 + 8 + 4;

void appendFont(RecordBody& b, const model::CConditionalStyle& s) {
  for (int i = 0; i < 64; ++i) b.u8(0);  // no face name
  std::uint32_t ts = (s.italic == 1 ? 0x02u : 0u) | (s.strike == 1 ? 0x80u : 0u);
  std::uint32_t tsNinch = (s.italic < 0 ? 0x02u : 0u) | (s.strike < 0 ? 0x80u : 0u);
  b.u32(0xFFFFFFFFu).u32(ts).u16(s.bold == 1 ? 700 : 400).u16(0);
  b.u8(static_cast<std::uint8_t>(s.underline < 0 ? 0 : s.underline)).u8(0).u16(0);
  b.u32(s.fontColor).u32(0).u32(tsNinch).u32(1);  // escapement: no change
  b.u32(s.underline < 0 ? 1 : 0).u32(s.bold < 0 ? 1 : 0).u32(0).u32(0).u32(0).u16(1);
}

void appendStyle(RecordBody& b, const model::CConditionalStyle& s) {
  std::uint32_t flags = kAllUnchanged;
  if (s.hasFont) flags |= kHasFont;
  if (s.hasBorders) {
    flags |= kHasBorder;
    for (std::size_t side = 0; side < 4; ++side) {
      if (s.borders[side].set) flags &= ~kSideNinch[side];
    }
  }
  if (s.hasFill) {
    flags |= kHasPattern;
    if (s.patternSet) flags &= ~kPatternNinch;
    if (s.foreSet) flags &= ~kForeNinch;
    if (s.backSet) flags &= ~kBackNinch;
  }
  b.u32(flags).u16(0);
  if (s.hasFont) appendFont(b, s);
  if (s.hasBorders) {
    const auto& l = s.borders;
    std::uint32_t lines = 0;
    for (std::size_t side = 0; side < 4; ++side) lines |= static_cast<std::uint32_t>(l[side].style & 0x0F) << (4 * side);
    lines |= static_cast<std::uint32_t>(l[0].color & 0x7F) << 16 | static_cast<std::uint32_t>(l[1].color & 0x7F) << 23;
    b.u32(lines).u32(static_cast<std::uint32_t>(l[2].color & 0x7F) | static_cast<std::uint32_t>(l[3].color & 0x7F) << 7);
  }
  if (s.hasFill) {
    b.u32(static_cast<std::uint32_t>(s.pattern & 0x3F) << 10 | static_cast<std::uint32_t>(s.fore & 0x7F) << 16 |
          static_cast<std::uint32_t>(s.back & 0x7F) << 23);
  }
}

}  // namespace

void writeConditionalFormats(WriterContext& c) {
  for (const model::CConditionalFormat& format : c.sheet().ConditionalFormats) {
    struct Written {
      const model::CConditionalRule* rule;
      std::vector<std::uint8_t> formula1, formula2;
    };
    std::vector<Written> written;
    for (const model::CConditionalRule& rule : format.rules) {
      // Colour scales, data bars and icon sets have no CF record, nor Excel 2007's kinds
      // without a formula (top N, averages, duplicates); with one, it is a formula rule.
      if (rule.byValue() || (rule.kind != 0 && rule.formula1.empty())) {
        if (c.formulas) c.formulas->countConditionDropped();
        continue;
      }
      auto tokens = [&](bool second) {
        return relativeTokensFor(c, second ? rule.formula2 : rule.formula1,
                                 [&] { return formula::conditionFormula(c.workbook, format, rule, second); },
                                 format.bound.firstRow, format.bound.firstCol, true);
      };
      std::optional<std::vector<std::uint8_t>> first = tokens(false), second = tokens(true);
      if (!first || !second || 6 + kStyleMaxSize + first->size() + second->size() > c.stream.maxRecordSize()) {
        if (c.formulas) c.formulas->countConditionDropped();
        continue;
      }
      written.push_back({&rule, std::move(*first), std::move(*second)});
    }
    std::size_t ranges = std::min<std::size_t>(format.ranges.size(), (c.stream.maxRecordSize() - 14) / 8);
    if (written.empty() || ranges == 0) continue;
    RecordBody& g = c.body();
    g.u16(static_cast<std::uint16_t>(written.size())).u16(format.flags);
    g.u16(format.bound.firstRow).u16(format.bound.lastRow).u16(format.bound.firstCol).u16(format.bound.lastCol);
    g.u16(static_cast<std::uint16_t>(ranges));
    for (std::size_t i = 0; i < ranges; ++i) {
      const model::CValidationRange& r = format.ranges[i];
      g.u16(r.firstRow).u16(r.lastRow).u16(r.firstCol).u16(r.lastCol);
    }
    c.write(kCondFmt);
    for (const Written& w : written) {
      RecordBody& b = c.body();
      b.u8(w.rule->type).u8(w.rule->comparison);
      b.u16(static_cast<std::uint16_t>(w.formula1.size())).u16(static_cast<std::uint16_t>(w.formula2.size()));
      appendStyle(b, w.rule->style);
      for (std::uint8_t byte : w.formula1) b.u8(byte);
      for (std::uint8_t byte : w.formula2) b.u8(byte);
      c.write(kCf);
    }
  }
}

}  // namespace qvorn::biff
