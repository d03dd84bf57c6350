// UTF-8 and UTF-16 into each other without iconv: expected code units for every kind of
// well-formed and ill-formed input, and the whole range of code points against iconv.

#include <gtest/gtest.h>
#include <iconv.h>

#include <bit>
#include <random>
#include <string>

#include "platform/text/codepage.h"
#include "platform/text/utf8.h"

namespace qvorn::text {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// iconv's own conversion of well-formed input, as an independent reference.
std::string iconvConvert(const char* to, const char* from, const void* data, std::size_t size) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(size * 4 + 16, '\0');
  char* in = const_cast<char*>(static_cast<const char*>(data));
  char* o = out.data();
  size_t inLeft = size;
  size_t outLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

struct ToUtf8Case {
  const char* name;
  std::u16string units;
  std::string bytes;
};

TEST(Utf8, Utf16ToUtf8) {
  const ToUtf8Case cases[] = {
      {"empty", u"", ""},
      {"ASCII", u"Sheet1 = A1+B2", "Sheet1 = A1+B2"},
      {"zero and DEL", std::u16string(u"a\0\x7F", 3), std::string("a\0\x7F", 3)},
      {"two bytes", u"\u0080\u00E9\u07FF", "\xC2\x80\xC3\xA9\xDF\xBF"},
      {"three bytes", u"\u0800\u4E2D\uFFFD\uFFFF", "\xE0\xA0\x80\xE4\xB8\xAD\xEF\xBF\xBD\xEF\xBF\xBF"},
      {"surrogate pairs", u"\U00010000\U0001F600\U0010FFFF", "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"lone high surrogate", std::u16string(u"a\xD800" u"b"), std::string("a") + kFffd + "b"},
      {"lone low surrogate", std::u16string(u"a\xDC00" u"b"), std::string("a") + kFffd + "b"},
      {"high surrogate at the end", std::u16string(u"abcd\xD83D"), std::string("abcd") + kFffd},
      {"two high surrogates then a low one", std::u16string(u"\xD83D\xD83D\xDE00"),
       std::string(kFffd) + "\xF0\x9F\x98\x80"},
      {"low before high", std::u16string(u"\xDE00\xD83D"), std::string(kFffd) + kFffd},
      {"ASCII runs around others", u"abcdefgh\u00E9ijklmnop\u4E2Dq", "abcdefgh\xC3\xA9ijklmnop\xE4\xB8\xADq"},
  };
  ASSERT_TRUE(setAnsiCodePage(kUtf8CodePage));
  for (const ToUtf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16ToUtf8(c.units), c.bytes);
    EXPECT_EQ(utf16ToAnsi(c.units), c.bytes);
    EXPECT_EQ(utf16ToCodePage(c.units, kUtf8CodePage), c.bytes);
    std::string appended = "x";
    appendUtf16ToAnsi(c.units, appended);
    EXPECT_EQ(appended, "x" + c.bytes);
  }
}

struct FromUtf8Case {
  const char* name;
  std::string bytes;
  std::u16string units;
};

TEST(Utf8, Utf8ToUtf16) {
  const std::u16string r = u"\uFFFD";
  const FromUtf8Case cases[] = {
      {"empty", "", u""},
      {"ASCII", "plain text, long enough for the word loop", u"plain text, long enough for the word loop"},
      {"two bytes", "\xC2\x80\xC3\xA9\xDF\xBF", u"\u0080\u00E9\u07FF"},
      {"three bytes", "\xE0\xA0\x80\xE4\xB8\xAD\xEF\xBF\xBF", u"\u0800\u4E2D\uFFFF"},
      {"four bytes", "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0001F600\U0010FFFF"},
      {"stray continuation byte", "a\x80" "b", u"a" + r + u"b"},
      {"continuation bytes only", "\x80\xBF", r + r},
      {"C0 and C1 never lead", "\xC0\xAF\xC1\xBF", r + r + r + r},
      {"overlong three bytes", "\xE0\x80\xAF", r + r + r},
      {"overlong four bytes", "\xF0\x80\x80\xAF", r + r + r + r},
      {"surrogate encoded in UTF-8", "\xED\xA0\x80" "x", r + r + r + u"x"},
      {"surrogate pair encoded in UTF-8", "\xED\xA0\xBD\xED\xB8\x80", r + r + r + r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"F5 to FF never lead", "\xF5\x80\xFE\xFF", r + r + r + r},
      {"two of three bytes, then ASCII", "\xE4\xB8" "A", r + u"A"},
      {"three of four bytes at the end", "ab\xF0\x9F\x98", u"ab" + r},
      {"lead byte at the end", "\xC3", r},
      {"lead then lead", "\xC3\xC3\xA9", r + u"\u00E9"},
      {"ill-formed inside a long ASCII run", "abcdefghijkl\xFFmnopqrstuvwx", u"abcdefghijkl" + r + u"mnopqrstuvwx"},
  };
  ASSERT_TRUE(setAnsiCodePage(kUtf8CodePage));
  for (const FromUtf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8ToUtf16(c.bytes), c.units);
    EXPECT_EQ(ansiToUtf16(c.bytes), c.units);
    EXPECT_EQ(codePageToUtf16(c.bytes, kUtf8CodePage), c.units);
    // Into the model and out of it the bytes are made well-formed the same way.
    std::string wellFormed = utf16ToUtf8(c.units);
    EXPECT_EQ(utf8ToAnsi(c.bytes), wellFormed);
    EXPECT_EQ(ansiToUtf8(c.bytes), wellFormed);
    EXPECT_TRUE(isValidUtf8(wellFormed));
    EXPECT_EQ(isValidUtf8(c.bytes), wellFormed == c.bytes);
  }
}

TEST(Utf8, EveryCodePointAsIconvConvertsIt) {
  std::u16string all;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c < 0x10000) {
      all.push_back(static_cast<char16_t>(c));
    } else {
      all.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  std::string utf8 = utf16ToUtf8(all);
  EXPECT_TRUE(utf8 == iconvConvert("UTF-8", kUtf16, all.data(), all.size() * 2));
  EXPECT_TRUE(isValidUtf8(utf8));
  EXPECT_TRUE(utf8ToUtf16(utf8) == all);
}

TEST(Utf8, RandomBytesAlwaysComeOutWellFormed) {
  std::mt19937 random(17);
  // Bytes drawn mostly from the lead and continuation ranges, so that sequences of every
  // kind, cut and broken, are common.
  const unsigned char pool[] = {'a', 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF,
                                0xE0, 0xE4, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  ASSERT_TRUE(setAnsiCodePage(kUtf8CodePage));
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(random() % 24, '\0');
    for (char& b : bytes) b = static_cast<char>(pool[random() % sizeof pool]);
    std::u16string units = utf8ToUtf16(bytes);
    std::string model = utf8ToAnsi(bytes);
    ASSERT_TRUE(isValidUtf8(model));
    ASSERT_EQ(utf8ToUtf16(model), units);
    ASSERT_EQ(model, utf16ToUtf8(units));
    // What is well-formed is read as iconv reads it.
    if (isValidUtf8(bytes)) {
      std::string expected = iconvConvert(kUtf16, "UTF-8", bytes.data(), bytes.size());
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2), expected);
    }
  }
}

}  // namespace
}  // namespace qvorn::text
