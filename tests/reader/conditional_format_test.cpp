// Conditional formats as the reader takes it: CONDFMT's ranges and the CF records it
// announces, each rule's kind, comparison, formula tokens and the parts of its format; a
// rule cut short is left out, a count past the records stops at the last CF, and a CF
// outside a CONDFMT group is passed over.

#include "formula/cell_formula.h"
#include "sheet_records.h"

namespace qvorn::biff::testing {
namespace {

// A group of `count` rules over B2:C3 and E5 (bounding range B2:E5).
Body condfmt(std::uint16_t count, std::uint16_t ranges = 2) {
  Body b;
  b.u16(count).u16(1).u16(1).u16(4).u16(1).u16(4).u16(ranges);
  b.u16(1).u16(2).u16(1).u16(2);
  if (ranges > 1) b.u16(4).u16(4).u16(4).u16(4);
  return b;
}

// DXFN with a font (bold, red, single underline), a top border (thin, colour 12) and a
// solid yellow fill; no number format, alignment or protection.
Body& style(Body& b) {
  std::uint32_t flags = 0x003FFFFF & ~((1u << 12) | (1u << 16) | (1u << 18));
  b.u32(flags | (1u << 26) | (1u << 28) | (1u << 29)).u16(0);
  for (int i = 0; i < 64; ++i) b.u8(0);
  b.u32(0xFFFFFFFF).u32(0).u16(700).u16(0).u8(1).u8(0).u16(0);
  b.u32(10).u32(0).u32(0x82).u32(1).u32(0).u32(0).u32(0).u32(0).u32(0).u16(1);  // italic and strike: not set
  b.u32(1u << 8).u32(12);                                                       // top: thin, colour 12
  b.u32((1u << 10) | (13u << 23));                                              // solid, background 13
  return b;
}

// A rule with its formulas: ptgInt 5 and 9, or ptgRefN to the cell itself and ptgBool.
Body cf(std::uint8_t type, std::uint8_t op, std::vector<std::uint8_t> first, std::vector<std::uint8_t> second = {}) {
  Body b;
  b.u8(type).u8(op).u16(static_cast<std::uint16_t>(first.size())).u16(static_cast<std::uint16_t>(second.size()));
  style(b);
  for (std::uint8_t t : first) b.u8(t);
  for (std::uint8_t t : second) b.u8(t);
  return b;
}

const std::vector<std::uint8_t> kFive{0x1E, 5, 0}, kNine{0x1E, 9, 0};
const std::vector<std::uint8_t> kSelfPositive{0x4C, 0, 0, 0, 0xC0, 0x1E, 0, 0, 0x0D};  // =B2>0, relative

TEST(ConditionalFormatReader, RulesOfEachKind) {
  ReadBack r = readSheet(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x01B0, condfmt(2)).add(0x01B1, cf(1, 1, kFive, kNine)).add(0x01B1, cf(2, 0, kSelfPositive));
  });
  ASSERT_EQ(r.sheet(0).ConditionalFormats.size(), 1u);
  const model::CConditionalFormat& f = r.sheet(0).ConditionalFormats[0];
  EXPECT_EQ(f.ranges, (std::vector<model::CValidationRange>{{1, 2, 1, 2}, {4, 4, 4, 4}}));
  EXPECT_EQ(f.bound, (model::CValidationRange{1, 4, 1, 4}));
  ASSERT_EQ(f.rules.size(), 2u);
  const model::CConditionalRule& between = f.rules[0];
  EXPECT_EQ(std::tuple(between.type, between.comparison), std::tuple(model::CConditionalRule::kCellValue, model::CConditionalRule::kBetween));
  EXPECT_EQ(formula::conditionFormula(r.workbook(), f, between, false), "=5");
  EXPECT_EQ(formula::conditionFormula(r.workbook(), f, between, true), "=9");
  const model::CConditionalRule& expression = f.rules[1];
  EXPECT_EQ(expression.type, model::CConditionalRule::kFormula);
  EXPECT_EQ(formula::conditionFormula(r.workbook(), f, expression, false), "=B2>0");
  EXPECT_TRUE(expression.formula2.empty());
  const model::CConditionalStyle& s = expression.style;
  EXPECT_TRUE(s.hasFont && s.hasBorders && s.hasFill);
  EXPECT_EQ(std::tuple(s.bold, s.italic, s.strike, s.underline, s.fontColor), std::tuple(1, -1, -1, 1, 10u));
  EXPECT_EQ(std::tuple(s.borders[model::CConditionalStyle::kTop].set, s.borders[model::CConditionalStyle::kTop].style,
                       s.borders[model::CConditionalStyle::kTop].color, s.borders[model::CConditionalStyle::kLeft].set),
            std::tuple(true, 1, 12, false));
  EXPECT_EQ(std::tuple(s.patternSet, s.pattern, s.foreSet, s.backSet, s.back), std::tuple(true, 1, false, true, 13));
}

TEST(ConditionalFormatReader, DamagedRulesAreLeftOut) {
  Body cutFormula = cf(1, 3, kFive);
  cutFormula.bytes.resize(cutFormula.bytes.size() - 1);  // the formula one byte short
  Body cutStyle = cf(2, 0, kSelfPositive);
  cutStyle.bytes.resize(40);  // inside the font part
  Body unknownKind = cf(7, 0, kFive);
  Body manyRanges = condfmt(1, 1);
  manyRanges.bytes[12] = 0xFF;  // a range count of 255 over one range's bytes
  ReadBack r = readSheet(kBiff8, [&](WorkbookBuilder& b) {
    b.add(0x01B1, cf(1, 3, kFive));  // before any CONDFMT: passed over
    b.add(0x01B0, manyRanges).add(0x01B1, cf(1, 3, kFive));  // the group is left out, its rule with it
    b.add(0x01B0, condfmt(9)).add(0x01B1, cutFormula).add(0x01B1, cutStyle).add(0x01B1, unknownKind);
    b.add(0x01B1, cf(1, 3, kNine));
    b.add(0x0200, Body().u32(0).u32(1).u16(0).u16(1).u16(0));  // not a CF: the group ends
    b.add(0x01B0, condfmt(1)).add(0x01B1, Body().u8(1));       // its one rule cut short: no format
  });
  ASSERT_EQ(r.sheet(0).ConditionalFormats.size(), 1u);
  const model::CConditionalFormat& f = r.sheet(0).ConditionalFormats[0];
  ASSERT_EQ(f.rules.size(), 1u);
  EXPECT_EQ(formula::conditionFormula(r.workbook(), f, f.rules[0], false), "=9");
}

TEST(ConditionalFormatReader, Excel2007KindsAreCounted) {
  ReadBack r = readSheet(kBiff8, [](WorkbookBuilder& b) { b.add(0x0879, Body().u16(0x0879).u32(0)); });
  EXPECT_TRUE(r.sheet(0).ConditionalFormats.empty());
  EXPECT_EQ(r.sheet(0).passedOver.count(model::ContentKind::ConditionalFormat12), 1u);
}

}  // namespace
}  // namespace qvorn::biff::testing
