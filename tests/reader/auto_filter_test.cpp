// AutoFilter records as the reader takes them: AUTOFILTERINFO and FILTERMODE, and each
// AUTOFILTER's flags and two comparisons of every value type, their texts in BIFF8's and
// BIFF5's forms; bodies cut short are passed over.

#include "sheet_records.h"

namespace qvorn::biff::testing {
namespace {

using Criterion = model::CFilterCriterion;
using Kind = Criterion::Kind;

// An unused comparison still takes its full 10 bytes, since the second comparison and any texts
// are found by position. The body is returned so that calls can be nested.
Body& noComparison(Body& b) { return b.u8(0).u8(0).u32(0).u32(0); }
// Only the length stands in these 10 bytes. The characters follow after both comparisons, in the
// same order, and the length counts characters rather than bytes.
Body& textComparison(Body& b, std::uint8_t comparison, std::uint8_t length) {
  return b.u8(0x06).u8(comparison).u32(0).u8(length).u8(1).u8(0).u8(0);
}

// Puts the AUTOFILTER body behind the two records that announce a filtered list of four buttons.
// The filter is returned by value because the workbook read goes away with `r`.
model::CAutoFilter filterRead(Version v, const Body& autoFilter) {
  ReadBack r = readSheet(v, [&](WorkbookBuilder& b) { b.add(0x009B).add(0x009D, Body().u16(4)).add(0x009E, autoFilter); });
  return r.sheet(0).AutoFilter;
}

TEST(AutoFilterReader, ButtonsAndFilterMode) {
  ReadBack r = readSheet(kBiff8, [](WorkbookBuilder& b) { b.add(0x009D, Body().u16(7)); });
  model::CAutoFilter expected;
  expected.present = true;
  expected.buttons = 7;
  // Comparing the whole struct also checks that the fields not set above keep their defaults.
  EXPECT_EQ(r.sheet(0).AutoFilter, expected);
  EXPECT_FALSE(readSheet(kBiff8, {}).sheet(0).AutoFilter.present);
}

TEST(AutoFilterReader, ComparisonsOfEveryType) {
  struct Case {
    const char* what;
    Body body;
    Criterion first, second;
    bool joinWithOr = false;
  };
  Body rk = Body().u16(2).u16(0x0001);
  // The RK value carries the upper 32 bits of a double: 3.0 is 0x4008000000000000. The zero after
  // it fills the 8-byte value field, which the next line's f64 takes up whole.
  rk.u8(0x02).u8(4).u32(0x40080000).u32(0);  // RK 3.0
  rk.u8(0x04).u8(1).f64(-2.5);
  Body text8 = Body().u16(0).u16(0x0004);
  textComparison(text8, 2, 3);
  textComparison(text8, 5, 2);
  // Each text opens with its own width byte: 0 for one byte a character, 1 for two. The second
  // text's length of 2 thus covers 4 bytes.
  text8.u8(0).raw("Yes").u8(1).u16(u'é').u16(u'€');
  Body flags = Body().u16(1).u16(0);
  // The first value byte is the boolean or the error code, and the second tells which: 1, 0 reads
  // as TRUE and 7, 1 as error 7.
  flags.u8(0x08).u8(2).u8(1).u8(0).u16(0).u32(0);  // TRUE
  flags.u8(0x08).u8(5).u8(0x07).u8(1).u16(0).u32(0);  // not #DIV/0!
  Body blanks = Body().u16(3).u16(0);
  // Blanks and non-blanks carry no value, and their comparison byte of 0 is still expected to read
  // as kEqual.
  blanks.u8(0x0C).u8(0).u32(0).u32(0);
  blanks.u8(0x0E).u8(0).u32(0).u32(0);
  const Case cases[] = {
      {"numbers, joined by or", rk, {Kind::Number, 4, 3.0, ""}, {Kind::Number, 1, -2.5, ""}, true},
      {"texts, 8-bit and 16-bit", text8, {Kind::Text, 2, 0, "Yes"}, {Kind::Text, 5, 0, "é€"}},
      {"a boolean and an error", flags, {Kind::Boolean, 2, 1, ""}, {Kind::Error, 5, 7, ""}},
      {"blanks and non-blanks", blanks, {Kind::Blanks, Criterion::kEqual, 0, ""},
       {Kind::NonBlanks, Criterion::kEqual, 0, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model::CAutoFilter f = filterRead(kBiff8, c.body);
    EXPECT_TRUE(f.present && f.filtering);
    ASSERT_EQ(f.columns.size(), 1u);
    EXPECT_EQ(f.columns[0].first, c.first);
    EXPECT_EQ(f.columns[0].second, c.second);
    EXPECT_EQ(f.columns[0].joinWithOr, c.joinWithOr);
  }
}

TEST(AutoFilterReader, TopNAndBiff5Texts) {
  // The count sits above bit 6: 0x0530 >> 7 is 10. The remaining 0x30 sets bit 4 for top-N and bit
  // 5 for top; bit 6, percent, is clear.
  Body top = Body().u16(1).u16(0x0530);  // top 10 items
  top.u8(0x02).u8(6).u32(0x40080000).u32(0);
  noComparison(top);
  model::CFilterColumn c = filterRead(kBiff8, top).columns.at(0);
  EXPECT_EQ(std::tuple(c.column, c.topN, c.top, c.percent, c.count), std::tuple(1, true, true, false, 10));
  // Here 0x50 sets bits 4 and 6 but not 5, so it reads as the bottom 25 percent.
  Body bottom = Body().u16(0).u16(static_cast<std::uint16_t>(0x0050 | 25 << 7));  // bottom 25 %
  noComparison(noComparison(bottom));
  c = filterRead(kBiff8, bottom).columns.at(0);
  EXPECT_EQ(std::tuple(c.topN, c.top, c.percent, c.count), std::tuple(true, false, true, 25));

  Body old = Body().u16(0).u16(0);
  textComparison(old, 2, 4);
  // No width byte precedes the text here, unlike BIFF8, so its 4 bytes are the 4 characters the
  // length states.
  noComparison(old).raw("K\xF6ln");  // BIFF5 text: 8-bit, of the file's code page
  EXPECT_EQ(filterRead(kBiff5, old).columns.at(0).first.text, "K\xC3\xB6ln");
}

TEST(AutoFilterReader, CutShortAndClaimingMore) {
  // These 8 bytes end inside the first comparison; the flags and both comparisons need 24, so no
  // column is made.
  EXPECT_TRUE(filterRead(kBiff8, Body().u16(0).u16(0).u32(0)).columns.empty());
  // A text longer than the body keeps the characters there are.
  Body cut = Body().u16(0).u16(0);
  textComparison(cut, 2, 200);
  noComparison(cut).u8(0).raw("ab");
  EXPECT_EQ(filterRead(kBiff8, cut).columns.at(0).first.text, "ab");
}

}  // namespace
}  // namespace qvorn::biff::testing
