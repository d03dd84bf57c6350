// The ANSI code page and its conversions: our own UTF-8 loops and single-byte tables
// checked against tables of expected code units and against iconv itself.

#include <gtest/gtest.h>
#include <iconv.h>

#include <bit>
#include <cstring>
#include <optional>

#include "platform/text/codepage.h"

namespace qvorn::text {
namespace {

class CodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { setAnsiCodePage(kDefaultAnsiCodePage); }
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

// iconv's answer for one character or byte, converted alone: what our tables must give.
class IconvOne {
 public:
  IconvOne(const char* to, const char* from) : cd_(iconv_open(to, from)) { EXPECT_NE(cd_, invalid()); }
  ~IconvOne() { iconv_close(cd_); }
  IconvOne(const IconvOne&) = delete;
  IconvOne& operator=(const IconvOne&) = delete;
  // The converted bytes, or nothing when iconv refuses the input.
  std::optional<std::string> operator()(const void* data, std::size_t size) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* in = const_cast<char*>(static_cast<const char*>(data));
    char* out = buffer;
    size_t inLeft = size;
    size_t outLeft = sizeof buffer;
    if (iconv(cd_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
    if (iconv(cd_, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
    return std::string(buffer, out);
  }

  // One conversion: its bytes when iconv takes the whole input; otherwise how far iconv
  // went before it stopped and what it wrote before that (a letter held back included).
  struct Attempt {
    std::optional<std::string> converted;
    std::size_t stoppedAt = 0;
    std::string before;
  };
  Attempt attempt(const void* data, std::size_t size) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[32];
    char* begin = const_cast<char*>(static_cast<const char*>(data));
    char* in = begin;
    char* out = buffer;
    size_t inLeft = size;
    size_t outLeft = sizeof buffer;
    const bool whole = iconv(cd_, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
    iconv(cd_, nullptr, nullptr, &out, &outLeft);
    Attempt result;
    result.stoppedAt = static_cast<std::size_t>(in - begin);
    if (whole) result.converted = std::string(buffer, out);
    else result.before = std::string(buffer, out);
    return result;
  }

 private:
  static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
  iconv_t cd_;
};

struct SingleBytePage {
  std::uint32_t codePage;
  const char* iconvName;
  bool stateless;  // iconv combines 1255's and 1258's letters with the marks after them
};

TEST_F(CodePageTest, SingleBytePagesAsIconvConvertsThem) {
  constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
  const SingleBytePage pages[] = {{437, "CP437", true},    {850, "CP850", true},    {874, "CP874", true},
                                  {1250, "CP1250", true},  {1251, "CP1251", true},  {1252, "CP1252", true},
                                  {1253, "CP1253", true},  {1254, "CP1254", true},  {1255, "CP1255", false},
                                  {1256, "CP1256", true},  {1257, "CP1257", true},  {1258, "CP1258", false},
                                  {10000, "MACINTOSH", true}};
  for (const SingleBytePage& page : pages) {
    SCOPED_TRACE(page.codePage);
    IconvOne decodeOne(kUtf16, page.iconvName);
    std::string everyByte;
    std::u16string expected;
    for (unsigned b = 0; b < 256; ++b) {
      char byte = static_cast<char>(b);
      std::optional<std::string> unit = decodeOne(&byte, 1);
      char16_t want = u'\uFFFD';
      if (unit && unit->size() == 2) std::memcpy(&want, unit->data(), 2);
      EXPECT_EQ(codePageToUtf16(std::string(1, byte), page.codePage), std::u16string(1, want)) << b;
      everyByte += byte;
      expected += want;
    }
    if (page.stateless) {
      EXPECT_TRUE(codePageToUtf16(everyByte, page.codePage) == expected);
    }

    IconvOne encodeOne(page.iconvName, kUtf16);
    std::u16string everyCharacter;
    std::string expectedBytes;
    for (char32_t c = 1; c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      char16_t unit = static_cast<char16_t>(c);
      std::string want = encodeOne(&unit, 2).value_or("?");
      ASSERT_EQ(utf16ToCodePage(std::u16string(1, unit), page.codePage), want) << std::hex << "U+" << unsigned(c);
      everyCharacter += unit;
      expectedBytes += want;
    }
    if (page.stateless) {
      EXPECT_TRUE(utf16ToCodePage(everyCharacter, page.codePage) == expectedBytes);
    }
    EXPECT_EQ(utf16ToCodePage(std::u16string(u"a\xD800\U0001F600\xDC00" u"b"), page.codePage), "a???b");
  }
}

// Every two-byte text of every page iconv converts for us, against iconv's own answers
// for the pair and its bytes: where iconv stops on a sequence it refuses, and whether it
// stepped past the bad bytes before stopping (glibc's CP949 does on the unmapped pair
// A2 E8), one U+FFFD stands for them and nothing after them is lost.
TEST_F(CodePageTest, EveryBytePairAsIconvAnswersIt) {
  constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
  const std::pair<std::uint32_t, const char*> pages[] = {
      {437, "CP437"},   {850, "CP850"},   {874, "CP874"},   {932, "CP932"},   {936, "CP936"},   {949, "CP949"},
      {950, "CP950"},   {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"}, {1253, "CP1253"}, {1254, "CP1254"},
      {1255, "CP1255"}, {1256, "CP1256"}, {1257, "CP1257"}, {1258, "CP1258"}, {10000, "MACINTOSH"}};
  auto units = [](const std::string& bytes) {
    std::u16string text(bytes.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
  };
  for (const auto& [codePage, name] : pages) {
    SCOPED_TRACE(codePage);
    IconvOne iconvOf(kUtf16, name);
    auto alone = [&](char byte) {
      std::optional<std::string> one = iconvOf.attempt(&byte, 1).converted;
      return one ? units(*one) : std::u16string(1, kReplacementChar);
    };
    std::size_t mismatches = 0;
    for (unsigned first = 0; first < 256; ++first) {
      for (unsigned second = 0; second < 256; ++second) {
        const char pair[2] = {static_cast<char>(first), static_cast<char>(second)};
        IconvOne::Attempt whole = iconvOf.attempt(pair, 2);
        std::u16string expected;
        if (whole.converted) {
          expected = units(*whole.converted);
        } else if (whole.stoppedAt == 2) {  // stopped past the bytes it refused
          expected = units(whole.before) + kReplacementChar;
        } else if (whole.stoppedAt == 1 && iconvOf.attempt(pair, 1).converted) {  // the second byte is bad
          expected = units(whole.before) + kReplacementChar;
        } else {  // the first byte is bad, or was passed over: the second reads alone
          expected = kReplacementChar + alone(pair[1]);
        }
        if (codePageToUtf16(std::string_view(pair, 2), codePage) != expected && ++mismatches <= 5) {
          ADD_FAILURE() << std::hex << first << " " << second;
        }
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

TEST_F(CodePageTest, BytesAConverterPassesOverBecomeOneReplacement) {
  EXPECT_EQ(codePageToUtf16("\xA2\xE8", 949), u"\uFFFD");
  EXPECT_EQ(codePageToUtf16("\xA2\xE8" "ABC", 949), u"\uFFFD" "ABC");
  EXPECT_EQ(codePageToUtf16("x\xA2\xE8\xB0\xA1\xA2\xE8", 949), u"x\uFFFD\uAC00\uFFFD");
  EXPECT_EQ(codePageToUtf16(std::string(5000, 'a') + "\xA2\xE8", 949), std::u16string(5000, u'a') + u"\uFFFD");
  EXPECT_EQ(codePageToUtf16("\xB0", 949), u"\uFFFD");  // a lead byte at the end
}

TEST_F(CodePageTest, CombiningCodePagesKeepTheirLastLetter) {
  // iconv holds a letter of 1255 and 1258 back until it knows that no mark follows.
  EXPECT_EQ(codePageToUtf16("\xE0", 1255), u"\u05D0");
  EXPECT_EQ(codePageToUtf16("ab\xE0", 1258), u"ab\u00E0");
  EXPECT_EQ(codePageToUtf16("a\xCC", 1258), u"\u00E0");  // a letter and its mark combine
  EXPECT_EQ(codePageToUtf16("\xE0\xFF\xE0", 1255), u"\u05D0\uFFFD\u05D0");  // 0xFF stands for nothing
}

TEST_F(CodePageTest, ExplicitCodePage) {
  EXPECT_EQ(codePageToUtf16("\x82\xA0", 932), u"あ");
  EXPECT_EQ(utf16ToCodePage(u"あ", 932), "\x82\xA0");
  EXPECT_EQ(codePageToUtf16("Book\x82\xA0z\xFF", 932), u"Bookあz\uFFFD");  // ASCII first, then iconv
  EXPECT_EQ(utf16ToCodePage(u"Bookあz\u0E01", 932), "Book\x82\xA0z?");
}

TEST_F(CodePageTest, TextOfAnotherCodePageIntoTheModel) {
  ASSERT_TRUE(setAnsiCodePage(kUtf8CodePage));
  EXPECT_EQ(codePageToAnsi("Gr\xFC\xDF" "e aus K\xF6ln", 1252), "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln");
  EXPECT_EQ(codePageToAnsi("\xCB\xCE\xCC\xE5", 936), "\xE5\xAE\x8B\xE4\xBD\x93");  // 宋体
  EXPECT_EQ(codePageToAnsi("ok \xFF", kUtf8CodePage), "ok \xEF\xBF\xBD");  // the same page, made well-formed
  ASSERT_TRUE(setAnsiCodePage(936));
  EXPECT_EQ(codePageToAnsi("\xCB\xCE\xFF", 936), "\xCB\xCE\xFF");  // the same page: bytes stay bytes
  EXPECT_EQ(codePageToAnsi("caf\xE9 \x80", 1252), "caf\xA8\xA6 \x80");  // é and € in GBK
}

TEST_F(CodePageTest, DefaultIsUtf8) {
  EXPECT_EQ(kDefaultAnsiCodePage, kUtf8CodePage);
  ASSERT_TRUE(setAnsiCodePage(kDefaultAnsiCodePage));
  EXPECT_EQ(utf16ToAnsi(u"한국 عربي 😀"), "\xED\x95\x9C\xEA\xB5\xAD \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A \xF0\x9F\x98\x80");
  EXPECT_EQ(utf8ToAnsi("bad \xFF"), "bad \xEF\xBF\xBD");  // the model never holds ill-formed UTF-8
}

}  // namespace
}  // namespace qvorn::text
