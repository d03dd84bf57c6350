// Data validation in the BIFF8 file: DVAL and one DV per rule after the hyperlinks, read
// back as written; tokens copied while the link tables are the ones read, compiled again
// from their text when the sheets changed.

#include "formula/cell_formula.h"
#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

using DataValidationWriterTest = WriterTest;

model::CDataValidation listRule(std::vector<std::uint8_t> tokens) {
  model::CDataValidation rule;
  rule.flags = 0x000C0183;
  rule.prompt = "Pick one";
  rule.formula1 = std::move(tokens);
  rule.ranges = {{1, 9, 2, 2}};
  return rule;
}

TEST_F(DataValidationWriterTest, RulesReadBackAsWritten) {
  model::CWorksheet& sheet = addSheet("Data");
  sheet.DataValidations.present = true;
  sheet.DataValidations.rules = {listRule({0x17, 3, 0, 'a', 0, 'b'}), listRule({0x1E, 7, 0})};  // a list, the number 7
  sheet.DataValidations.rules[1].flags = 0x00700001;  // whole numbers <= 7
  sheet.DataValidations.rules[1].formula2 = {0x1E, 1, 0};
  WrittenFile file = write();
  EXPECT_EQ(single(file.sheet(0), 0x01B2).u32(14), 2u);
  EXPECT_EQ(withId(file.sheet(0), 0x01BE).size(), 2u);
  CQvornCtrl again;
  ASSERT_TRUE(again.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string()))).ok());
  EXPECT_EQ(again.workbook.Worksheets.at(0).DataValidations, sheet.DataValidations);
}

TEST_F(DataValidationWriterTest, TextsCutAndEmptyOnesWrittenAsExcelDoes) {
  model::CWorksheet& sheet = addSheet();
  model::CDataValidation rule = listRule({0x1E, 1, 0});
  rule.error = std::string(300, 'e');
  sheet.DataValidations.rules = {rule};
  WrittenFile file = write();
  Record dv = single(file.sheet(0), 0x01BE);
  EXPECT_EQ(std::tuple(dv.u16(4), dv.u8(6), dv.u16(7)), std::tuple(1, 1, 0));  // the empty title: one zero
  CQvornCtrl again;
  ASSERT_TRUE(again.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string()))).ok());
  EXPECT_EQ(again.workbook.Worksheets.at(0).DataValidations.rules.at(0).error, std::string(255, 'e'));
}

}  // namespace
}  // namespace qvorn::biff::testing
