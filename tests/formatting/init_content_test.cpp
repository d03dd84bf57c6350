// InitContent: what one and two calls leave, and what they leave alone.

#include "formatting_fixture.h"

namespace qvorn {
namespace {

using namespace qvorn::testing;
using automation::Variant;

using InitContentTest = FormattingTest;

std::int32_t countOf(const Variant& ctrl, const char* collection) {
  return get(get(ctrl, collection), "Count").i4();
}

TEST_F(InitContentTest, CountsAfterOneAndTwoCalls) {
  Variant ctrl = Variant::dispatch(createControl());
  struct Expected {
    std::int32_t fonts, numberFormats, styles, cellFormats;
  };
  const Expected afterCall[] = {{7, 176, 10, 21}, {14, 176, 20, 42}};
  for (const Expected& e : afterCall) {
    get(ctrl, "InitContent");
    EXPECT_EQ(countOf(ctrl, "XFonts"), e.fonts);
    EXPECT_EQ(countOf(ctrl, "NumberFormats"), e.numberFormats);
    EXPECT_EQ(countOf(ctrl, "Styles"), e.styles);
    EXPECT_EQ(countOf(ctrl, "CellFormats"), e.cellFormats);
    EXPECT_EQ(countOf(ctrl, "Worksheets"), 0);
    EXPECT_EQ(get(ctrl, "Colors", {i4(0)}), i4(0));
  }
  get(ctrl, "ResetContent");
  for (const char* collection : {"XFonts", "NumberFormats", "Styles", "CellFormats"}) {
    EXPECT_EQ(countOf(ctrl, collection), 0) << collection;
  }
}

TEST_F(InitContentTest, ReplacesTheNumberFormatsAndRestoresThePalette) {
  auto control = std::make_shared<CQvornCtrl>();
  Variant ctrl = automation::dispatchOf(control);
  control->workbook.NumberFormats.setFormatAt(300, "0.0");
  ASSERT_EQ(putIndexed(ctrl, "Colors", {i4(2)}, i4(0x123456)), S_OK);
  get(ctrl, "ResetContent");
  EXPECT_EQ(get(ctrl, "Colors", {i4(2)}), i4(0x123456));
  get(ctrl, "InitContent");
  EXPECT_EQ(get(ctrl, "Colors", {i4(2)}), i4(0x0000FF));
  EXPECT_EQ(control->workbook.NumberFormats.size(), 176u);
}

TEST_F(InitContentTest, LeavesScalarsSheetsAndStringsAlone) {
  auto control = std::make_shared<CQvornCtrl>();
  Variant ctrl = automation::dispatchOf(control);
  ASSERT_EQ(put(ctrl, "UserName", bstr(u"张三")), S_OK);
  ASSERT_EQ(put(get(ctrl, "Worksheets"), "Count", i4(2)), S_OK);
  get(ctrl, "AddSSTString", {bstr(u"x")});
  control->clearModified();
  get(ctrl, "InitContent");
  EXPECT_EQ(get(ctrl, "UserName"), bstr(u"张三"));
  EXPECT_EQ(countOf(ctrl, "Worksheets"), 2);
  EXPECT_EQ(get(ctrl, "GetSSTString", {i4(0)}), bstr(u"x"));
  EXPECT_EQ(control->workbook.FileFormat, 0);
  EXPECT_FALSE(control->modified());  // a method, not a put
}

}  // namespace
}  // namespace qvorn
