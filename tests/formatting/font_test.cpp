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
  EXPECT_EQ(CXFont{}.Name, "\xE5\xAE\x8B\xE4\xBD\x93");  // UTF-8
  auto control = initialisedControl();
  EXPECT_EQ(control->workbook.XFonts.at(6).Name, "\xE5\xAE\x8B\xE4\xBD\x93");
}

TEST_F(FontTest, EqualityComparesEveryStoredMember) {
  const std::function<void(CXFont&)> changes[] = {
      [](CXFont& f) { f.Name = "Arial"; },       [](CXFont& f) { f.Key = "k"; },
      [](CXFont& f) { f.Size = 10; },            [](CXFont& f) { f.Style = 1; },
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
  // A new font's character set is xlDEFAULT, the defaults' xlGB2312: it is a new font.
  EXPECT_EQ(get(fonts, "Add", {f}), i4(7));
  get(fonts, "Remove", {i4(7)});
  ASSERT_EQ(put(f, "CharSet", i4(134)), S_OK);  // now equal to the defaults

  EXPECT_EQ(get(fonts, "Add", {f}), i4(0));
  EXPECT_EQ(get(fonts, "Add", {f, bstr(u"mine")}), i4(7));
  EXPECT_EQ(get(fonts, "Add", {f, bstr(u"mine")}), i4(7));
  EXPECT_EQ(get(fonts, "Count"), i4(8));

  ASSERT_EQ(put(f, "Key", bstr(u"a")), S_OK);
  EXPECT_EQ(get(fonts, "Add", {f}), i4(0));  // the omitted Key clears the argument's key
  EXPECT_EQ(font->Key, "");

  // The stored copy is independent of the argument.
  ASSERT_EQ(put(f, "Size", i4(20)), S_OK);
  EXPECT_EQ(control->workbook.XFonts.at(0).Size, 12);

  EXPECT_EQ(get(fonts, "Add", {automation::dispatchOf(std::make_shared<CXFormat>())}), i4(-1));
  EXPECT_EQ(get(fonts, "Count"), i4(8));
}

TEST_F(FontTest, TheSevenDefaults) {
  auto control = initialisedControl();
  const CXFonts& fonts = control->workbook.XFonts;
  ASSERT_EQ(fonts.size(), 7u);
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    SCOPED_TRACE(i);
    CXFont expected;
    expected.Size = i == 6 ? 9 : 12;
    expected.CharSet = xlGB2312;
    EXPECT_EQ(fonts.at(i), expected);
  }
  Variant font6 = get(get(automation::dispatchOf(control), "XFonts"), "Item", {i4(6)});
  EXPECT_EQ(get(font6, "Size"), i4(9));
}

TEST_F(FontTest, FontsFromAFileSkipIndexFour) {
  CXFonts fonts;
  for (std::int32_t size = 1; size <= 6; ++size) {
    CXFont font;
    font.Size = size;
    fonts.appendFromFile(font);
  }
  // The fourth record is there twice; the fifth lands at file font index 5.
  std::vector<std::int32_t> sizes;
  for (std::size_t i = 0; i < fonts.size(); ++i) sizes.push_back(fonts.at(i).Size);
  EXPECT_EQ(sizes, (std::vector<std::int32_t>{1, 2, 3, 4, 4, 5, 6}));

  std::vector<std::size_t> written;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    if (CXFonts::writtenToFile(i)) written.push_back(i);
  }
  EXPECT_EQ(written, (std::vector<std::size_t>{0, 1, 2, 3, 5, 6}));
}

}  // namespace
}  // namespace qvorn::model
