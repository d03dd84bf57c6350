// Conditional formats in the BIFF8 file: a CONDFMT and its CF records per format after the
// merged cells, read back as written: the ranges, each rule's kind, comparison and the
// parts of its format; relative references compiled again as offsets from the bounding
// range's first cell.

#include "conditional_format_sample.h"
#include "formula/cell_formula.h"
#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

using ConditionalFormatWriterTest = WriterTest;

using qvorn::testing::sampleConditionalFormat;

// Link tables of other sheets: every rule's tokens are compiled again from their text.
void sheetsChanged(CWorkbook& book) { book.formulaLinks->sheetNames = {"Gone"}; }

TEST_F(ConditionalFormatWriterTest, FormatsReadBackAsWritten) {
  model::CWorksheet& sheet = addSheet("Data");
  sheetsChanged(book);
  sheet.ConditionalFormats = {sampleConditionalFormat(), sampleConditionalFormat()};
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
  model::CConditionalFormat f = sampleConditionalFormat();
  f.rules[0].formula1 = {0xFF, 0xFF};  // no token
  sheet.ConditionalFormats = {f};
  WrittenFile file = write();
  EXPECT_EQ(single(file.sheet(0), 0x01B0).u16(0), 1u);
  EXPECT_EQ(single(file.sheet(0), 0x01B1).u8(0), model::CConditionalRule::kFormula);
  EXPECT_EQ(control->lastWriteLosses().conditionsLeftOut, 1u);
}

}  // namespace
}  // namespace qvorn::biff::testing
