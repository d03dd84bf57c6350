// AutoFilter in the BIFF8 file: FILTERMODE, AUTOFILTERINFO and one AUTOFILTER per filtered
// column before DIMENSIONS, read back as written; a sheet without one gets none.

#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

using AutoFilterWriterTest = WriterTest;
using Criterion = model::CFilterCriterion;
using Kind = Criterion::Kind;

TEST_F(AutoFilterWriterTest, RecordsReadBackAsWritten) {
  addSheet("Plain");
  model::CAutoFilter& filter = addSheet("Filtered").AutoFilter;
  filter.present = true;
  filter.buttons = 5;
  filter.filtering = true;
  model::CFilterColumn values;
  values.column = 1;
  values.joinWithOr = true;
  values.first = {Kind::Text, Criterion::kEqual, 0, "K\xC3\xB6ln"};
  values.second = {Kind::Number, Criterion::kGreater, 2.5, ""};
  model::CFilterColumn top;
  top.column = 3;
  top.topN = true;
  top.top = false;
  top.percent = true;
  top.count = 15;
  model::CFilterColumn kinds;
  kinds.column = 4;
  kinds.first = {Kind::Error, Criterion::kNotEqual, 7, ""};
  kinds.second = {Kind::NonBlanks, Criterion::kEqual, 0, ""};
  filter.columns = {values, top, kinds};
  WrittenFile file = write();
  for (std::uint16_t id : {0x009B, 0x009D, 0x009E}) EXPECT_TRUE(withId(file.sheet(0), id).empty());
  const Records& sheet = file.sheet(1);
  EXPECT_EQ(withId(sheet, 0x009B).size(), 1u);
  EXPECT_EQ(single(sheet, 0x009D).u16(0), 5);
  EXPECT_EQ(withId(sheet, 0x009E).size(), 3u);
  auto at = [&](std::uint16_t id) {
    for (std::size_t i = 0; i < sheet.size(); ++i) if (sheet[i].id == id) return i;
    return sheet.size();
  };
  EXPECT_LT(at(0x009E), at(0x0200));  // before DIMENSIONS

  CQvornCtrl again;
  ASSERT_TRUE(again.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string()))).ok());
  EXPECT_EQ(again.workbook.Worksheets.at(1).AutoFilter, filter);
  EXPECT_FALSE(again.workbook.Worksheets.at(0).AutoFilter.present);
}

TEST_F(AutoFilterWriterTest, ATextIsCutToWhatItsCountHolds) {
  model::CAutoFilter& filter = addSheet().AutoFilter;
  filter.present = true;
  filter.columns.emplace_back();
  filter.columns[0].first = {Kind::Text, Criterion::kEqual, 0, std::string(300, 'x')};
  write();
  CQvornCtrl again;
  ASSERT_TRUE(again.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string()))).ok());
  EXPECT_EQ(again.workbook.Worksheets.at(0).AutoFilter.columns.at(0).first.text, std::string(255, 'x'));
}

}  // namespace
}  // namespace qvorn::biff::testing
