// Conditional formats in the BIFF8 file: a CONDFMT and its CF records per format after the
// merged cells, read back as written: the ranges, each rule's kind, comparison and the
// parts of its format; relative references compiled again as offsets from the bounding
// range's first cell.

#include "formula/cell_formula.h"
#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

using ConditionalFormatWriterTest = WriterTest;

model::CConditionalFormat format() {
  model::CConditionalFormat f;
  f.bound = {2, 9, 1, 3};
  f.ranges = {{2, 9, 1, 1}, {4, 4, 3, 3}};
  model::CConditionalRule between;
  between.comparison = model::CConditionalRule::kBetween;
  between.formula1 = {0x1E, 5, 0};
  between.formula2 = {0x1E, 9, 0};
  between.style.hasFont = true;
  between.style.bold = 1;
  between.style.strike = 0;
  between.style.underline = 2;
  between.style.fontColor = 10;
  model::CConditionalRule expression;
  expression.type = model::CConditionalRule::kFormula;
  expression.formula1 = {0x4C, 0, 0, 1, 0xC0, 0x1E, 0, 0, 0x0D};  // the cell to the right > 0
  expression.style.hasBorders = true;
  expression.style.borders[model::CConditionalStyle::kBottom] = {true, 6, 12};
  expression.style.hasFill = true;
  expression.style.patternSet = expression.style.backSet = true;
  expression.style.pattern = 1;
  expression.style.back = 13;
  f.rules = {between, expression};
  return f;
}

// Link tables of other sheets: every rule's tokens are compiled again from their text.
void sheetsChanged(CWorkbook& book) { book.formulaLinks->sheetNames = {"Gone"}; }

TEST_F(ConditionalFormatWriterTest, FormatsReadBackAsWritten) {
  model::CWorksheet& sheet = addSheet("Data");
  sheetsChanged(book);
  sheet.ConditionalFormats = {format(), format()};
  sheet.ConditionalFormats[1].rules.pop_back();
  WrittenFile file = write();
  EXPECT_EQ(withId(file.sheet(0), 0x01B0).size(), 2u);
  EXPECT_EQ(withId(file.sheet(0), 0x01B1).size(), 3u);
  CQvornCtrl again;
  ASSERT_TRUE(again.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string()))).ok());
  const model::CWorksheet& read = again.workbook.Worksheets.at(0);
  EXPECT_EQ(read.ConditionalFormats, sheet.ConditionalFormats);
  const model::CConditionalFormat& f = read.ConditionalFormats.at(0);
  EXPECT_EQ(formula::conditionFormula(again.workbook, f, f.rules.at(1), false), "=C3>0");
}

TEST_F(ConditionalFormatWriterTest, RuleThatDoesNotDecodeIsLeftOutAndCounted) {
  model::CWorksheet& sheet = addSheet();
  sheetsChanged(book);
  model::CConditionalFormat f = format();
  f.rules[0].formula1 = {0xFF, 0xFF};  // no token
  sheet.ConditionalFormats = {f};
  WrittenFile file = write();
  EXPECT_EQ(single(file.sheet(0), 0x01B0).u16(0), 1u);
  EXPECT_EQ(single(file.sheet(0), 0x01B1).u8(0), model::CConditionalRule::kFormula);
  EXPECT_EQ(control->lastWriteLosses().conditionsLeftOut, 1u);
}

}  // namespace
}  // namespace qvorn::biff::testing
