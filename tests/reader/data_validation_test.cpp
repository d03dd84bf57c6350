// Data validation as the reader takes it: DVAL's settings and the DV records it announces,
// each rule's flags, texts, formula tokens and ranges; a rule cut short is left out, a DV
// outside a DVAL group is passed over.

#include "formula/cell_formula.h"
#include "sheet_records.h"

namespace qvorn::biff::testing {
namespace {

Body dval(std::uint32_t count) { return Body().u16(4).u32(10).u32(20).u32(0xFFFFFFFF).u32(count); }

Body& text(Body& b, const std::string& t) { return b.u16(static_cast<std::uint16_t>(t.size())).u8(0).raw(t); }

// A list rule of the tokens given (a ptgStr "a\0b" by default) over A1:B2 and D4.
Body rule(std::uint16_t ranges = 2, std::vector<std::uint8_t> tokens = {0x17, 3, 0, 'a', 0, 'b'}) {
  Body b;
  b.u32(0x000C0183);
  text(b, "Title");
  text(b, "Oops");
  text(b, "Pick one");
  text(b, "Not in the list");
  b.u16(static_cast<std::uint16_t>(tokens.size())).u16(0);
  for (std::uint8_t t : tokens) b.u8(t);
  b.u16(0).u16(0);
  b.u16(ranges).u16(0).u16(1).u16(0).u16(1);
  if (ranges > 1) b.u16(3).u16(3).u16(3).u16(3);
  return b;
}

TEST(DataValidationReader, RulesOfTheGroup) {
  ReadBack r = readSheet(kBiff8, [](WorkbookBuilder& b) { b.add(0x01B2, dval(2)).add(0x01BE, rule()).add(0x01BE, rule(1)); });
  const model::CDataValidations& group = r.sheet(0).DataValidations;
  EXPECT_TRUE(group.present);
  EXPECT_EQ(std::tuple(group.flags, group.boxLeft, group.boxTop), std::tuple(4, 10, 20));
  ASSERT_EQ(group.rules.size(), 2u);
  const model::CDataValidation& first = group.rules[0];
  EXPECT_EQ(std::tuple(first.type(), first.explicitList(), first.allowBlank(), first.showInput(), first.showError()),
            std::tuple(model::CDataValidation::kList, true, true, true, true));
  EXPECT_EQ(std::tuple(first.promptTitle, first.errorTitle, first.prompt, first.error),
            std::tuple("Title", "Oops", "Pick one", "Not in the list"));
  EXPECT_EQ(first.formula1, (std::vector<std::uint8_t>{0x17, 3, 0, 'a', 0, 'b'}));
  EXPECT_TRUE(first.formula2.empty());
  EXPECT_EQ(first.ranges, (std::vector<model::CValidationRange>{{0, 1, 0, 1}, {3, 3, 3, 3}}));
  EXPECT_EQ(formula::validationFormula(r.workbook(), first, false), std::string("=\"a\0b\"", 6));
}

TEST(DataValidationReader, DamagedRulesAreLeftOut) {
  Body cutTokens = rule();
  cutTokens.bytes.resize(30);  // inside the texts
  Body manyRanges = rule(1);
  manyRanges.bytes[manyRanges.bytes.size() - 10] = 0xFF;  // a range count of 255 over one range's bytes
  ReadBack r = readSheet(kBiff8, [&](WorkbookBuilder& b) {
    b.add(0x01BE, rule());  // before any DVAL: passed over
    b.add(0x01B2, dval(5)).add(0x01BE, cutTokens).add(0x01BE, manyRanges).add(0x01BE, rule(1));
    b.add(0x0200, Body().u32(0).u32(1).u16(0).u16(1).u16(0));  // not a DV: the group ends
  });
  ASSERT_EQ(r.sheet(0).DataValidations.rules.size(), 1u);
  EXPECT_EQ(r.sheet(0).DataValidations.rules[0].ranges.size(), 1u);
}

}  // namespace
}  // namespace qvorn::biff::testing
