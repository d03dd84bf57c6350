// The ANSI code page and the conversions through iconv.

#include <gtest/gtest.h>

#include "platform/text/codepage.h"

namespace qvorn::text {
namespace {

class CodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { setAnsiCodePage(936); }
};

TEST_F(CodePageTest, GbkRoundTrip) {
  ASSERT_TRUE(setAnsiCodePage(936));
  EXPECT_EQ(utf16ToAnsi(u"宋体"), "\xCB\xCE\xCC\xE5");
  EXPECT_EQ(ansiToUtf16("\xCB\xCE\xCC\xE5"), u"宋体");
  EXPECT_EQ(utf16ToAnsi(u"\uFFE5"), "\xA3\xA4");  // the full-width yen sign of the number formats
  EXPECT_EQ(ansiToUtf16("Sheet1"), u"Sheet1");
}

TEST_F(CodePageTest, CharactersOutsideTheCodePageBecomeTheDefaultCharacter) {
  ASSERT_TRUE(setAnsiCodePage(936));
  EXPECT_EQ(utf16ToAnsi(u"a\u0E01b"), "a?b");              // Thai is not in GBK
  EXPECT_EQ(utf16ToAnsi(u"a\U0001F600b"), "a?b");          // one default character per code point
  EXPECT_EQ(utf16ToAnsi(std::u16string(u"x\xD800y")), "x?y");  // a lone surrogate
  EXPECT_EQ(ansiToUtf16("a\xFF"), u"a\uFFFD");             // a byte that is not GBK
}

TEST_F(CodePageTest, Utf8CodePage) {
  ASSERT_TRUE(setAnsiCodePage(65001));
  EXPECT_EQ(utf16ToAnsi(u"é中\U0001F600"), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(ansiToUtf16("\xC3\xA9\xE4\xB8\xAD"), u"é中");
  EXPECT_EQ(ansiToUtf8("\xC3\xA9"), "\xC3\xA9");
}

TEST_F(CodePageTest, Windows1252) {
  ASSERT_TRUE(setAnsiCodePage(1252));
  EXPECT_EQ(utf16ToAnsi(u"café"), "caf\xE9");
  EXPECT_EQ(utf16ToAnsi(u"中"), "?");
  EXPECT_EQ(ansiToUtf16("\x80"), u"€");
  EXPECT_EQ(ansiToUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(utf8ToAnsi("caf\xC3\xA9"), "caf\xE9");
}

TEST_F(CodePageTest, UnsupportedCodePageIsRefused) {
  ASSERT_TRUE(setAnsiCodePage(936));
  EXPECT_FALSE(setAnsiCodePage(12345));
  EXPECT_EQ(ansiCodePage(), 936u);
}

TEST_F(CodePageTest, Utf8AndUtf16) {
  EXPECT_EQ(utf8ToUtf16("\xE5\xAE\x8B"), u"宋");
  EXPECT_EQ(utf16ToUtf8(u"宋"), "\xE5\xAE\x8B");
  EXPECT_EQ(utf8ToUtf16("\xC3"), u"\uFFFD");  // truncated sequence
  std::string longText(100000, 'a');
  longText += "\xE5\xAE\x8B";
  EXPECT_EQ(utf8ToUtf16(longText).size(), 100001u);
}

TEST_F(CodePageTest, ExplicitCodePage) {
  EXPECT_EQ(codePageToUtf16("\x82\xA0", 932), u"あ");
  EXPECT_EQ(utf16ToCodePage(u"あ", 932), "\x82\xA0");
}

}  // namespace
}  // namespace qvorn::text
