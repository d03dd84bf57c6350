// Number formats: the built-in strings byte for byte in both code pages, the positional
// Item and Remove, Add, SetFormatAt and the positions the writer defines.

#include "formatting_fixture.h"
#include "model/number_formats.h"

namespace qvorn::model {
namespace {

using namespace qvorn::testing;
using automation::Variant;

using NumberFormatsTest = FormattingTest;

// Positions 0 to 58 after a reset, in code page 936.
const char* const kBuiltInGbk[] = {
      "General",  // 0
      "0",  // 1
      "0.00",  // 2
      "#,##0",  // 3
      "#,##0.00",  // 4
      "\"\xA3\xA4\"#,##0;\"\xA3\xA4\"\\-#,##0",  // 5
      "\"\xA3\xA4\"#,##0;[Red]\"\xA3\xA4\"\\-#,##0",  // 6
      "\"\xA3\xA4\"#,##0.00;\"\xA3\xA4\"\\-#,##0.00",  // 7
      "\"\xA3\xA4\"#,##0.00;[Red]\"\xA3\xA4\"\\-#,##0.00",  // 8
      "0%",  // 9
      "0.00%",  // 10
      "0.00E+00",  // 11
      "#\\ ?/?",  // 12
      "#\\ ?\?/??",  // 13
      "yyyy-m-d",  // 14
      "d-mmm-yy",  // 15
      "d-mmm",  // 16
      "mmm-yy",  // 17
      "h:mm\\ AM/PM",  // 18
      "h:mm:ss\\ AM/PM",  // 19
      "h:mm",  // 20
      "h:mm:ss",  // 21
      "yyyy-m-d\\ h:mm",  // 22
      "\\$#,##0_);\\(\\$#,##0\\)",  // 23
      "\\$#,##0_);[Red]\\(\\$#,##0\\)",  // 24
      "\\$#,##0.00_);\\(\\$#,##0.00\\)",  // 25
      "\\$#,##0.00_);[Red]\\(\\$#,##0.00\\)",  // 26
      "",  // 27
      "",  // 28
      "",  // 29
      "m-d-yy",  // 30
      "yyyy\"\xC4\xEA\"m\"\xD4\xC2\"d\"\xC8\xD5\"",  // 31
      "h\"\xCA\xB1\"mm\"\xB7\xD6\"",  // 32
      "h\"\xCA\xB1\"mm\"\xB7\xD6\"ss\"\xC3\xEB\"",  // 33
      "",  // 34
      "",  // 35
      "",  // 36
      "#,##0;\\-#,##0",  // 37
      "#,##0;[Red]\\-#,##0",  // 38
      "#,##0.00;\\-#,##0.00",  // 39
      "#,##0.00;[Red]\\-#,##0.00",  // 40
      "_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ",  // 41
      "_ \"\xA3\xA4\"* #,##0_ ;_ \"\xA3\xA4\"* \\-#,##0_ ;_ \"\xA3\xA4\"* \"-\"_ ;_ @_ ",  // 42
      "_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ",  // 43
      "_ \"\xA3\xA4\"* #,##0.00_ ;_ \"\xA3\xA4\"* \\-#,##0.00_ ;_ \"\xA3\xA4\"* \"-\"??_ ;_ @_ ",  // 44
      "mm:ss",  // 45
      "[h]:mm:ss",  // 46
      "mm:ss.0",  // 47
      "##0.0E+0",  // 48
      "@",  // 49
      "",  // 50
      "",  // 51
      "",  // 52
      "",  // 53
      "",  // 54
      "\xC9\xCF\xCE\xE7/\xCF\xC2\xCE\xE7h\"\xCA\xB1\"mm\"\xB7\xD6\"",  // 55
      "\xC9\xCF\xCE\xE7/\xCF\xC2\xCE\xE7h\"\xCA\xB1\"mm\"\xB7\xD6\"ss\"\xC3\xEB\"",  // 56
      "yyyy\"\xC4\xEA\"m\"\xD4\xC2\"",  // 57
      "m\"\xD4\xC2\"d\"\xC8\xD5\"",  // 58
};

// Positions 0 to 58 of an en-US installation, as xlrd and Excel have them: no text at the
// East Asian positions 27 to 36 and 50 to 58.
const char* const kBuiltInEnUs[] = {
    "General", "0", "0.00", "#,##0", "#,##0.00",                                       // 0 to 4
    "$#,##0_);($#,##0)", "$#,##0_);[Red]($#,##0)", "$#,##0.00_);($#,##0.00)",           // 5 to 7
    "$#,##0.00_);[Red]($#,##0.00)", "0%", "0.00%", "0.00E+00", "# ?/?", "# ?\?/??",     // 8 to 13
    "m/d/yy", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm",     // 14 to 20
    "h:mm:ss", "m/d/yy h:mm",                                                          // 21, 22
    "\\$#,##0_);\\(\\$#,##0\\)", "\\$#,##0_);[Red]\\(\\$#,##0\\)",                     // 23, 24
    "\\$#,##0.00_);\\(\\$#,##0.00\\)", "\\$#,##0.00_);[Red]\\(\\$#,##0.00\\)",         // 25, 26
    "", "", "", "", "", "", "", "", "", "",                                            // 27 to 36
    "#,##0_);(#,##0)", "#,##0_);[Red](#,##0)", "#,##0.00_);(#,##0.00)",                // 37 to 39
    "#,##0.00_);[Red](#,##0.00)",                                                      // 40
    "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",                                       // 41
    "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",                                    // 42
    "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)",                              // 43
    "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)",                           // 44
    "mm:ss", "[h]:mm:ss", "mm:ss.0", "##0.0E+0", "@",                                  // 45 to 49
    "", "", "", "", "", "", "", "", "",                                                // 50 to 58
};
static_assert(std::size(kBuiltInEnUs) == CNumberFormats::kBuiltInCount);

TEST_F(NumberFormatsTest, BuiltInsByteForByteInCodePage936) {
  ASSERT_TRUE(text::setAnsiCodePage(936));  // the bytes below are GBK
  CNumberFormats list;
  list.resetToBuiltIns();
  ASSERT_EQ(list.size(), 176u);
  for (std::size_t i = 0; i < std::size(kBuiltInGbk); ++i) EXPECT_EQ(list.at(i), kBuiltInGbk[i]) << i;
  for (std::size_t i = 59; i < 176; ++i) EXPECT_EQ(list.at(i), "") << i;
}

// UTF-8, the Western pages and the East Asian pages but 936 take en-US's texts.
TEST_F(NumberFormatsTest, BuiltInsFollowTheCodePage) {
  for (std::uint32_t codePage : {65001u, 1252u, 1251u, 932u, 949u, 950u}) {
    SCOPED_TRACE(codePage);
    ASSERT_TRUE(text::setAnsiCodePage(codePage));
    CNumberFormats list;
    list.resetToBuiltIns();
    ASSERT_EQ(list.size(), 176u);
    for (std::size_t i = 0; i < std::size(kBuiltInEnUs); ++i) EXPECT_EQ(list.at(i), kBuiltInEnUs[i]) << i;
  }
  ASSERT_TRUE(text::setAnsiCodePage(65001));
}

TEST_F(NumberFormatsTest, ItemAndRemoveTakeEveryIndexAsAPosition) {
  auto control = initialisedControl();
  Variant formats = get(automation::dispatchOf(control), "NumberFormats");
  EXPECT_EQ(get(formats, "Count"), i4(176));
  struct Case {
    Variant index;
    const char16_t* text;
  };
  const Case cases[] = {
      {i4(0), u"General"},    {i4(14), u"m/d/yy"},   {i4(27), u""},        {i4(175), u""},
      {i4(176), u""},         {i4(-1), u""},         {bstr(u"2"), u"0.00"}, {Variant::r8(9.4), u"0%"},
      {bstr(u"x"), u""},      {bstr(u""), u""}, {Variant::null(), u""},
      {i4(5), u"$#,##0_);($#,##0)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get(formats, "Item", {c.index}), bstr(c.text)) << automation::describeVariant(c.index);
  }
  get(formats, "Remove", {bstr(u"x")});  // nothing
  get(formats, "Remove", {i4(176)});     // nothing
  EXPECT_EQ(get(formats, "Count"), i4(176));
  get(formats, "Remove", {bstr(u"0")});
  EXPECT_EQ(get(formats, "Count"), i4(175));
  EXPECT_EQ(get(formats, "Item", {i4(0)}), bstr(u"0"));
  EXPECT_EQ(get(formats, "Item", {i4(10)}), bstr(u"0.00E+00"));  // what format index 10 now shows
}

TEST_F(NumberFormatsTest, AddFindsTheFirstEqualTextOrAppends) {
  auto control = initialisedControl();
  Variant formats = get(automation::dispatchOf(control), "NumberFormats");
  EXPECT_EQ(get(formats, "Add", {bstr(u"0.00%")}), i4(10));
  EXPECT_EQ(get(formats, "Add", {bstr(u"General")}), i4(0));
  EXPECT_EQ(get(formats, "Add", {bstr(u"")}), i4(27));
  EXPECT_EQ(get(formats, "Add", {bstr(u"mm:ss.0")}), i4(47));
  EXPECT_EQ(get(formats, "Add", {bstr(u"general")}), i4(176));  // case-sensitive
  EXPECT_EQ(get(formats, "Add", {bstr(u"general")}), i4(176));
  EXPECT_EQ(get(formats, "Add", {bstr(u"0.000")}), i4(177));
  EXPECT_EQ(get(formats, "Count"), i4(178));
  get(formats, "Clear");
  EXPECT_EQ(get(formats, "Count"), i4(0));
  EXPECT_EQ(get(formats, "Add", {bstr(u"0")}), i4(0));
}

TEST_F(NumberFormatsTest, EnumerationYieldsTheTexts) {
  ASSERT_TRUE(text::setAnsiCodePage(936));  // the bytes below are GBK
  CNumberFormats list;
  list.add("a");
  list.add("\xCB\xCE");
  Variant formats = automation::dispatchOf(std::make_shared<CNumberFormats>(list));
  std::vector<Variant> seen;
  Variant enumerator = get(formats, "_NewEnum");
  auto* e = enumerator.object()->asEnumVariant();
  Variant item;
  while (e->Next(1, &item, nullptr) == S_OK) seen.push_back(item);
  EXPECT_EQ(seen, (std::vector<Variant>{bstr(u"a"), bstr(u"宋")}));
}

TEST_F(NumberFormatsTest, SetFormatAtGrowsTheList) {
  CNumberFormats list;
  list.resetToBuiltIns();
  list.setFormatAt(300, "0.0");
  EXPECT_EQ(list.size(), 301u);
  for (std::size_t i = 176; i < 300; ++i) EXPECT_EQ(list.at(i), "");
  EXPECT_EQ(list.at(300), "0.0");
  list.setFormatAt(164, "#,##0.000");
  EXPECT_EQ(list.at(164), "#,##0.000");
  EXPECT_EQ(list.size(), 301u);
  list.setFormatAt(-1, "0.0");  // no index: find or append
  EXPECT_EQ(list.size(), 301u);
  list.setFormatAt(-1, "0.00000");
  EXPECT_EQ(list.at(301), "0.00000");
  EXPECT_EQ(list.textAt(-5), "");
  EXPECT_EQ(list.textAt(9999), "");
}

TEST_F(NumberFormatsTest, PositionsTheWriterDefines) {
  CNumberFormats list;
  list.resetToBuiltIns();
  list.setFormatAt(170, "0.0");
  list.setFormatAt(177, "0.00");  // 176 stays empty
  std::vector<std::size_t> written;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list.writtenToFile(i)) written.push_back(i);
  }
  EXPECT_EQ(written, (std::vector<std::size_t>{5, 6, 7, 8, 23, 24, 25, 26, 41, 42, 43, 44, 177}));
  EXPECT_FALSE(list.writtenToFile(5000));
  EXPECT_TRUE(CNumberFormats::writerDefinesPosition(176));
  EXPECT_FALSE(CNumberFormats::writerDefinesPosition(27));
}

}  // namespace
}  // namespace qvorn::model
