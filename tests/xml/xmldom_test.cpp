// The XML layer: escaping and encoding of text, the text of numbers, the writer's
// layout and its refusals, and the sinks.

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "platform/xmldom/xml_escape.h"
#include "platform/xmldom/xml_number.h"
#include "platform/xmldom/xml_writer.h"

namespace qvorn::xmldom {
namespace {

std::string escaped(std::u16string_view text, XmlContext where) {
  std::string out;
  appendEscaped(out, text, where);
  return out;
}

std::string escaped(std::string_view utf8, XmlContext where) {
  std::string out;
  appendEscaped(out, utf8, where);
  return out;
}

TEST(XmlEscape, MarkupWhitespaceAndForbiddenCharacters) {
  struct Case {
    std::u16string input;
    std::string text;
    std::string attribute;
  };
  const Case cases[] = {
      {u"plain", "plain", "plain"},
      {u"a&b<c>d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d"},
      {u"say \"hi\" 'x'", "say \"hi\" 'x'", "say &quot;hi&quot; 'x'"},
      {u"tab\tline\ncr\r", "tab\tline\ncr&#13;", "tab&#9;line&#10;cr&#13;"},
      {u"\x01\x1F\x7F", "\xEF\xBF\xBD\xEF\xBF\xBD\x7F", "\xEF\xBF\xBD\xEF\xBF\xBD\x7F"},
      {std::u16string(u"nul\0!", 5), "nul\xEF\xBF\xBD!", "nul\xEF\xBF\xBD!"},
      {u"中文é", "中文é", "中文é"},
      {u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {u"\uFFFE\uFFFF\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD",
       "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escaped(c.input, XmlContext::Text), c.text);
    EXPECT_EQ(escaped(c.input, XmlContext::Attribute), c.attribute);
  }
}

// UTF-8 input is escaped as the same text in UTF-16 would be; sequences that are not
// UTF-8 become U+FFFD.
TEST(XmlEscape, Utf8InputMatchesUtf16AndRepairsBadSequences) {
  const std::pair<std::string, std::u16string> same[] = {
      {"a&\"b\"\t\r\x01", u"a&\"b\"\t\r\x01"}, {"中文é", u"中文é"}, {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xEF\xBF\xBE", u"\uFFFE"},
  };
  for (const auto& [utf8, utf16] : same) {
    for (XmlContext where : {XmlContext::Text, XmlContext::Attribute}) {
      EXPECT_EQ(escaped(std::string_view(utf8), where), escaped(std::u16string_view(utf16), where));
    }
  }
  const std::pair<std::string, std::string> repaired[] = {
      {"\x80z", "\xEF\xBF\xBDz"},                  // a stray continuation byte
      {"\xC3", "\xEF\xBF\xBD"},                    // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},    // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
  };
  for (const auto& [input, output] : repaired) EXPECT_EQ(escaped(std::string_view(input), XmlContext::Text), output);
}

TEST(XmlNumber, DoublesInShortestRoundTripForm) {
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"},        {0.1, "0.1"},       {60.0, "60"},         {-2.25, "-2.25"},
      {1e20, "1e+20"},     {1e-7, "1e-07"},    {0.001, "0.001"},     {123456789012.0, "123456789012"},
      {-0.0, "-0"},        {1.0 / 3, "0.3333333333333333"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& [value, text] : cases) {
    std::string out;
    appendDouble(out, value);
    EXPECT_EQ(out, text);
  }
  for (double value : {DBL_MAX, DBL_MIN, 5e-324, 0.1 + 0.2, 1234567.8901234567}) {
    std::string out;
    appendDouble(out, value);
    double back = 0;
    std::from_chars(out.data(), out.data() + out.size(), back);
    EXPECT_EQ(back, value) << out;
  }
}

TEST(XmlWriter, LayoutAttributeOrderAndValueKinds) {
  StringSink sink;
  XmlWriter out(sink);
  out.processingInstruction("xml", "version=\"1.0\"");
  out.startElement("Root");
  out.attribute("z", "last?");
  out.attribute("a", std::int32_t{-5});
  out.attribute("ss:U16", std::uint16_t{65535});
  out.attribute("ss:I16", static_cast<std::int16_t>(0xFFFF));
  out.attribute("ss:U8", std::uint8_t{255});
  out.attribute("d", 1.5);
  out.attribute("t", std::u16string_view(u"<\"中\">"));
  out.emptyElement("Empty");
  out.textElement("Text", std::u16string_view(u"a & b"));
  out.textElement("Blank", "");
  out.endElement();
  out.finish();
  EXPECT_EQ(sink.text(),
            "<?xml version=\"1.0\"?>\n"
            "<Root z=\"last?\" a=\"-5\" ss:U16=\"65535\" ss:I16=\"-1\" ss:U8=\"255\" d=\"1.5\" "
            "t=\"&lt;&quot;中&quot;&gt;\"><Empty/><Text>a &amp; b</Text><Blank></Blank></Root>\n");
}

TEST(XmlWriter, RefusesWhatWouldNotBeWellFormed) {
  StringSink sink;
  XmlWriter out(sink);
  EXPECT_THROW(out.endElement(), std::logic_error);
  out.startElement("A");
  EXPECT_THROW(out.processingInstruction("x", "y"), std::logic_error);
  out.text("t");
  EXPECT_THROW(out.attribute("late", "1"), std::logic_error);
  EXPECT_THROW(out.text("again"), std::logic_error);
  EXPECT_THROW(out.finish(), std::logic_error);
  out.endElement();
  EXPECT_NO_THROW(out.finish());
}

// A document handed over in many small chunks is the same text, and the UTF-16 sink
// never sees a character cut in two.
TEST(XmlWriter, SmallChunksKeepCharactersWhole) {
  auto build = [](XmlSink& sink, std::size_t chunkSize) {
    XmlWriter out(sink, chunkSize);
    out.startElement("R");
    for (int i = 0; i < 200; ++i) out.textElement("C", std::u16string_view(u"中文\U0001F600é"));
    out.endElement();
    out.finish();
  };
  StringSink whole;
  build(whole, XmlWriter::kDefaultChunkSize);
  Utf16Sink wide;
  build(wide, 7);
  std::u16string expected;
  for (char16_t c : std::u16string(u"<R>")) expected += c;
  for (int i = 0; i < 200; ++i) expected += u"<C>中文\U0001F600é</C>";
  expected += u"</R>\n";
  EXPECT_EQ(wide.take(), expected);
  EXPECT_EQ(whole.text().size(), 3 + 200 * (7 + 6 + 4 + 2) + 5);
}

TEST(XmlSink, FileSinkReportsAFailedWrite) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);
  FileSink sink(full);
  EXPECT_THROW(sink.write("text"), std::system_error);
  std::fclose(full);
}

}  // namespace
}  // namespace qvorn::xmldom
