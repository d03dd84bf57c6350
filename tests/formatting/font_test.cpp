// Fonts: defaults, equality and FindOrAppend, one-byte members, the defaults of a new
// workbook, the placeholder at font index 4.

#include <functional>

#include "formatting_fixture.h"
#include "model/xfont.h"
#include "model/xformat.h"

namespace qvorn::model {
namespace {

using namespace qvorn::testing;
using automation::Variant;

using FontTest = FormattingTest;

const std::string kSongTiGbk = "\xCB\xCE\xCC\xE5";  // 宋体 in code page 936

TEST_F(FontTest, NewFontDefaults) {
  ASSERT_TRUE(text::setAnsiCodePage(936));  // the bytes below are GBK
  Variant font = automation::dispatchOf(std::make_shared<CXFont>());
  EXPECT_EQ(get(font, "Name"), bstr(u"宋体"));
  EXPECT_EQ(get(font, "Key"), bstr(u""));
  EXPECT_EQ(get(font, "Size"), i4(12));
  EXPECT_EQ(get(font, "Style"), i4(0));
  EXPECT_EQ(get(font, "ColorIndex"), i4(0x7FFF));
  EXPECT_EQ(get(font, "Color"), i4(0));
  EXPECT_EQ(get(font, "Underline"), Variant::ui1(0));
  EXPECT_EQ(get(font, "SubSuperScript"), i4(0));
  EXPECT_EQ(get(font, "CharSet"), Variant::ui1(1));
  EXPECT_EQ(CXFont{}.Name, kSongTiGbk);
}

TEST_F(FontTest, DefaultNameFollowsTheCodePage) {
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  EXPECT_EQ(CXFont{}.Name, "Arial");
  auto control = initialisedControl();
  EXPECT_EQ(control->workbook.XFonts.at(6).Name, "Arial");
}

TEST_F(FontTest, EqualityComparesEveryStoredMember) {
  const std::function<void(CXFont&)> changes[] = {
      [](CXFont& f) { f.Name = "Tahoma"; },      [](CXFont& f) { f.Key = "k"; },
      [](CXFont& f) { f.Height += 10; },            [](CXFont& f) { f.Style = 1; },
      [](CXFont& f) { f.ColorIndex = 8; },       [](CXFont& f) { f.Underline = 1; },
      [](CXFont& f) { f.SubSuperScript = 2; },   [](CXFont& f) { f.CharSet = 134; },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    CXFont changed;
    changes[i](changed);
    EXPECT_FALSE(changed == CXFont{}) << "change " << i;
  }
  CXFont a, b;
  a.Name = "Arial";
  b.Name = "arial";  // case-sensitive
  EXPECT_FALSE(a == b);
}

TEST_F(FontTest, OneByteMembersRefuseValuesOutsideAByte) {
  Variant font = automation::dispatchOf(std::make_shared<CXFont>());
  for (const char* member : {"Underline", "CharSet"}) {
    SCOPED_TRACE(member);
    ASSERT_EQ(put(font, member, i4(34)), S_OK);
    EXPECT_EQ(put(font, member, i4(256)), DISP_E_OVERFLOW);
    EXPECT_EQ(put(font, member, i4(-1)), DISP_E_OVERFLOW);
    EXPECT_EQ(get(font, member), Variant::ui1(34));
  }
  ASSERT_EQ(put(font, "Size", i4(100000)), S_OK);  // no validation on 32-bit members
  EXPECT_EQ(get(font, "Size"), i4(100000));
}

TEST_F(FontTest, AddFindsOrAppends) {
  auto control = initialisedControl();
  Variant fonts = get(automation::dispatchOf(control), "XFonts");
  auto font = std::make_shared<CXFont>();
  Variant f = automation::dispatchOf(font);
  // A new font's character set is xlDEFAULT; one of another set is a new font.
  ASSERT_EQ(put(f, "CharSet", i4(134)), S_OK);
  EXPECT_EQ(get(fonts, "Add", {f}), i4(7));
  get(fonts, "Remove", {i4(7)});
  ASSERT_EQ(put(f, "CharSet", i4(1)), S_OK);  // now equal to the defaults

  EXPECT_EQ(get(fonts, "Add", {f}), i4(0));
  EXPECT_EQ(get(fonts, "Add", {f, bstr(u"mine")}), i4(7));
  EXPECT_EQ(get(fonts, "Add", {f, bstr(u"mine")}), i4(7));
  EXPECT_EQ(get(fonts, "Count"), i4(8));

  ASSERT_EQ(put(f, "Key", bstr(u"a")), S_OK);
  EXPECT_EQ(get(fonts, "Add", {f}), i4(0));  // the omitted Key clears the argument's key
  EXPECT_EQ(font->Key, "");

  // The stored copy is independent of the argument.
  ASSERT_EQ(put(f, "Size", i4(20)), S_OK);
  EXPECT_NE(control->workbook.XFonts.at(0).Height, 400);

  EXPECT_EQ(get(fonts, "Add", {automation::dispatchOf(std::make_shared<CXFormat>())}), i4(-1));
  EXPECT_EQ(get(fonts, "Count"), i4(8));
}

// The defaults follow the code page: a Simplified Chinese installation's under 936, en-US's
// under UTF-8 and every other page (1252 once made the Chinese face name "??").
TEST_F(FontTest, TheSevenDefaultsFollowTheCodePage) {
  struct Case {
    std::uint32_t codePage;
    std::u16string name;
    std::int64_t height, lastHeight;
    std::uint8_t charSet;
    std::int32_t size, lastSize;
  };
  for (const Case& c : {Case{65001, u"Arial", 200, 160, xlDEFAULT, 10, 8}, Case{1252, u"Arial", 200, 160, xlDEFAULT, 10, 8},
                        Case{1251, u"Arial", 200, 160, xlDEFAULT, 10, 8}, Case{932, u"Arial", 200, 160, xlDEFAULT, 10, 8},
                        Case{936, u"宋体", 240, 180, xlGB2312, 12, 9}}) {
    SCOPED_TRACE(c.codePage);
    ASSERT_TRUE(text::setAnsiCodePage(c.codePage));
    auto control = initialisedControl();
    const CXFonts& fonts = control->workbook.XFonts;
    ASSERT_EQ(fonts.size(), 7u);
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      SCOPED_TRACE(i);
      CXFont expected;
      expected.Name = text::utf16ToAnsi(c.name);
      expected.Height = i == 6 ? c.lastHeight : c.height;
      expected.CharSet = c.charSet;
      EXPECT_EQ(fonts.at(i), expected);
    }
    Variant items = get(automation::dispatchOf(control), "XFonts");
    EXPECT_EQ(get(get(items, "Item", {i4(0)}), "Name"), bstr(c.name.c_str()));
    EXPECT_EQ(get(get(items, "Item", {i4(0)}), "Size"), i4(c.size));
    EXPECT_EQ(get(get(items, "Item", {i4(6)}), "Size"), i4(c.lastSize));
    EXPECT_EQ(CXFont{}.Height, c.height);
  }
  ASSERT_TRUE(text::setAnsiCodePage(65001));
}

// Size is whole points: a file's 8.5 points read as 8 and are kept as 170 twips until a
// put, which stores whole points.
TEST_F(FontTest, SizeIsWholePointsOverTheTwips) {
  auto font = std::make_shared<CXFont>();
  font->Height = 170;
  Variant f = automation::dispatchOf(font);
  EXPECT_EQ(get(f, "Size"), i4(8));
  EXPECT_EQ(font->Height, 170);
  EXPECT_EQ(font->writtenPoints(), 8.5);
  ASSERT_EQ(put(f, "Size", i4(11)), S_OK);
  EXPECT_EQ(font->Height, 220);
  ASSERT_EQ(put(f, "Size", i4(2147483647)), S_OK);  // every 32-bit value is kept
  EXPECT_EQ(get(f, "Size"), i4(2147483647));
  EXPECT_NE(put(f, "Size", bstr(u"big")), S_OK);
  EXPECT_EQ(get(f, "Size"), i4(2147483647));
}

TEST_F(FontTest, FontsFromAFileSkipIndexFour) {
  CXFonts fonts;
  for (std::int32_t size = 1; size <= 6; ++size) {
    CXFont font;
    font.Height = size;
    fonts.appendFromFile(font);
  }
  // The fourth record is there twice; the fifth lands at file font index 5.
  std::vector<std::int32_t> sizes;
  for (std::size_t i = 0; i < fonts.size(); ++i) sizes.push_back(static_cast<std::int32_t>(fonts.at(i).Height));
  EXPECT_EQ(sizes, (std::vector<std::int32_t>{1, 2, 3, 4, 4, 5, 6}));

  std::vector<std::size_t> written;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    if (CXFonts::writtenToFile(i)) written.push_back(i);
  }
  EXPECT_EQ(written, (std::vector<std::size_t>{0, 1, 2, 3, 5, 6}));
}

}  // namespace
}  // namespace qvorn::model
