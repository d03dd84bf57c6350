// Styles: the ten built-in names in both code pages, Add, the one-byte level, and the
// built-in STYLE record's target.

#include "formatting_fixture.h"
#include "model/style.h"

namespace qvorn::model {
namespace {

using namespace qvorn::testing;
using automation::Variant;

using StyleTest = FormattingTest;

const char* const kNamesGbk[] = {
    "\xB3\xA3\xB9\xE6",                  // 常规
    "RowLevel",
    "ColLevel",
    "\xC7\xA7\xCE\xBB\xB7\xD6\xB8\xF4",  // 千位分隔
    "\xBB\xF5\xB1\xD2",                  // 货币
    "\xB0\xD9\xB7\xD6\xB1\xC8",          // 百分比
    "\xC7\xA7\xCE\xBB\xB7\xD6\xB8\xF4[0]",
    "\xB0\xD9\xB7\xD6\xB1\xC8[0]",
    "\xB3\xAC\xBC\xB6\xC1\xB4\xBD\xD3",          // 超级链接
    "\xBA\xF3\xBC\xCC\xB3\xAC\xBC\xB6\xC1\xB4\xBD\xD3",  // 后继超级链接
};

TEST_F(StyleTest, TheTenDefaultsInCodePage936) {
  ASSERT_TRUE(text::setAnsiCodePage(936));  // the bytes below are GBK
  auto control = initialisedControl();
  const CStyles& styles = control->workbook.Styles;
  ASSERT_EQ(styles.size(), 10u);
  for (std::size_t i = 0; i < styles.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(styles.at(i), (CStyle{kNamesGbk[i], "", 0, 0}));
  }
  Variant s = get(automation::dispatchOf(control), "Styles");
  EXPECT_EQ(get(get(s, "Item", {i4(0)}), "Name"), bstr(u"常规"));
  EXPECT_EQ(get(get(s, "Item", {i4(9)}), "Name"), bstr(u"后继超级链接"));
}

// en-US's names under UTF-8 and the Western pages, the Simplified Chinese ones under 936.
TEST_F(StyleTest, NamesFollowTheCodePage) {
  for (std::uint32_t codePage : {65001u, 1252u}) {
    ASSERT_TRUE(text::setAnsiCodePage(codePage));
    CStyles styles;
    styles.appendDefaults();
    EXPECT_EQ(styles.at(0).Name, "Normal");
    EXPECT_EQ(styles.at(6).Name, "Comma [0]");
    EXPECT_EQ(styles.at(9).Name, "Followed Hyperlink");
  }
  ASSERT_TRUE(text::setAnsiCodePage(936));
  CStyles styles;
  styles.appendDefaults();
  EXPECT_EQ(styles.at(0).Name, "\xB3\xA3\xB9\xE6");  // 常规 in GBK
  EXPECT_EQ(text::ansiToUtf16(styles.at(9).Name), u"后继超级链接");
  ASSERT_TRUE(text::setAnsiCodePage(65001));
}

TEST_F(StyleTest, AddFindsOrAppends) {
  auto control = initialisedControl();
  Variant styles = get(automation::dispatchOf(control), "Styles");
  auto style = std::make_shared<CStyle>();
  Variant s = automation::dispatchOf(style);
  EXPECT_EQ(get(styles, "Add", {s}), i4(10));  // no default has an empty name
  EXPECT_EQ(get(styles, "Add", {s}), i4(10));
  ASSERT_EQ(put(s, "Name", bstr(u"Normal")), S_OK);
  EXPECT_EQ(get(styles, "Add", {s}), i4(0));
  ASSERT_EQ(put(s, "CellFormatIndex", i4(3)), S_OK);
  EXPECT_EQ(get(styles, "Add", {s, bstr(u"k")}), i4(11));
  EXPECT_EQ(get(get(styles, "Item", {bstr(u"k")}), "CellFormatIndex"), i4(3));
  EXPECT_EQ(get(styles, "Add", {automation::dispatchOf(std::make_shared<CStyle>()), i4(5)}), i4(10));
}

TEST_F(StyleTest, OutlineLevelsIsOneByte) {
  Variant s = automation::dispatchOf(std::make_shared<CStyle>());
  ASSERT_EQ(put(s, "OutlineLevels", i4(7)), S_OK);
  EXPECT_EQ(put(s, "OutlineLevels", i4(300)), DISP_E_OVERFLOW);
  EXPECT_EQ(get(s, "OutlineLevels"), i4(7));  // declared long
}

TEST_F(StyleTest, BuiltInStyleRecordsFillTheirPosition) {
  ASSERT_TRUE(text::setAnsiCodePage(936));  // the bytes below are GBK
  CStyles styles;
  styles.appendDefaults();
  styles.append(CStyle{"mine", "", 30, 0});
  EXPECT_TRUE(styles.setBuiltIn(3, 17, 0xFF));
  EXPECT_EQ(styles.at(3).CellFormatIndex, 17);
  EXPECT_EQ(styles.at(3).OutlineLevels, 0xFF);
  EXPECT_EQ(styles.at(3).Name, kNamesGbk[3]);
  EXPECT_FALSE(styles.setBuiltIn(10, 5, 0));  // beyond the built-ins: the user style stays
  EXPECT_EQ(styles.at(10).CellFormatIndex, 30);
  CStyles empty;
  EXPECT_FALSE(empty.setBuiltIn(0, 5, 0));
}

}  // namespace
}  // namespace qvorn::model
