// The palette conversions and every Color view built on them.

#include <algorithm>

#include "formatting_fixture.h"
#include "model/xfont.h"
#include "model/xformat.h"

namespace qvorn::model {
namespace {

using namespace qvorn::testing;
using automation::Variant;

using PaletteTest = FormattingTest;

TEST_F(PaletteTest, NearestColorIndexOfTheDefaultPalette) {
  struct Case {
    std::int32_t rgb;
    std::int32_t index;
    const char* why;
  };
  const Case cases[] = {
      {0x000000, 8, "black"},
      {0xFFFFFF, 9, "white"},
      {0x0000FF, 10, "pure red"},
      {0x010101, 8, "nearest to black"},
      {0x7F000000, 8, "bits 24-31 are ignored"},
      {static_cast<std::int32_t>(0xFF0000FF), 10, "red with a top byte"},
      {0x800000, 18, "a colour at 18 and 32 gives the lower index"},
      {0xFFFFCC, 27, "a colour at 27 and 41 gives the lower index"},
      {0x663399, 25, "a colour at 25 and 61 gives the lower index"},
      {0x0033FF, 10, "equally far from 10 and 53"},
      {0xABABAB, 22, "equally far from 22 and 55"},
      {0x00CCCC, 50, "equally far from 50 and 51"},
      {0x333333, 63, "the last entry"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestColorIndex(c.rgb), c.index) << c.why;
  }
}

TEST_F(PaletteTest, SearchStartsFromBlackNotFromEntryZero) {
  ColorPalette& palette = ColorPalette::instance();
  palette.setEntry(0, 0xFFFFFF);  // index 8 is now white
  EXPECT_EQ(NearestColorIndex(0x000000), 8);  // black is still index 8
  EXPECT_EQ(NearestColorIndex(0xFFFFFF), 9);  // entry 0 is never compared
  EXPECT_EQ(ColorFromIndex(8), 0xFFFFFF);
}

TEST_F(PaletteTest, ColorFromIndexNamesOnlyTheFiftySixEntries) {
  for (std::int32_t index : {-1, 0, 7, 64, 65, 0x7FFF}) EXPECT_FALSE(ColorFromIndex(index)) << index;
  EXPECT_EQ(ColorFromIndex(8), 0x000000);
  EXPECT_EQ(ColorFromIndex(63), 0x333333);
  // Every default colour maps back to an index holding it.
  for (std::int32_t entry = 0; entry < ColorPalette::kEntries; ++entry) {
    std::int32_t rgb = ColorPalette::defaults()[static_cast<std::size_t>(entry)];
    EXPECT_EQ(ColorFromIndex(NearestColorIndex(rgb)), rgb) << entry;
    EXPECT_LE(NearestColorIndex(rgb), entry + 8);
  }
}

// One Color view: the object behind `object`, its index member and its Color member.
struct View {
  const char* name;
  Variant object;
  const char* indexMember;
  const char* colorMember;
};

std::vector<View> everyView() {
  auto format = std::make_shared<CXFormat>();
  Variant f = automation::dispatchOf(format);
  return {
      {"font", automation::dispatchOf(std::make_shared<CXFont>()), "ColorIndex", "Color"},
      {"border line", get(get(f, "Borders"), "Item", {i4(xlDiagonalUp)}), "ColorIndex", "Color"},
      {"interior", get(f, "Interior"), "ColorIndex", "Color"},
      {"interior pattern", get(f, "Interior"), "PatternColorIndex", "PatternColor"},
  };
}

TEST_F(PaletteTest, ColorViewsReadTheirFallbacks) {
  std::vector<View> views = everyView();
  struct Case {
    const char* view;
    std::int32_t pattern;
    std::int32_t index;
    std::int32_t color;
  };
  const Case cases[] = {
      {"font", 0, 0x7FFF, 0x000000},        {"font", 0, 10, 0x0000FF},
      {"font", 0, 64, 0x000000},            {"border line", 0, 0, 0x000000},
      {"border line", 0, 9, 0xFFFFFF},      {"interior", 0, 65, 0xFFFFFF},
      {"interior", 0, 8, 0x000000},         {"interior", 0, -1, 0xFFFFFF},
      {"interior pattern", 0, 64, 0x000000}, {"interior pattern", 1, 64, 0xFFFFFF},
      {"interior pattern", 2, 64, 0x000000}, {"interior pattern", 1, 10, 0x0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.view) + " index " + std::to_string(c.index));
    const View& v = *std::find_if(views.begin(), views.end(), [&](const View& w) { return w.name == std::string(c.view); });
    if (std::string(c.view).starts_with("interior")) {
      ASSERT_EQ(put(v.object, "Pattern", i4(c.pattern)), S_OK);
    }
    ASSERT_EQ(put(v.object, v.indexMember, i4(c.index)), S_OK);
    EXPECT_EQ(get(v.object, v.colorMember), i4(c.color));
  }
}

TEST_F(PaletteTest, ColorViewPutsStoreTheNearestIndex) {
  for (const View& v : everyView()) {
    SCOPED_TRACE(v.name);
    ASSERT_EQ(put(v.object, v.colorMember, i4(0x0000FF)), S_OK);
    EXPECT_EQ(get(v.object, v.indexMember), i4(10));
    ASSERT_EQ(put(v.object, v.colorMember, i4(0x010101)), S_OK);
    EXPECT_EQ(get(v.object, v.indexMember), i4(8));
    ASSERT_EQ(put(v.object, v.colorMember, i4(0x7F000000)), S_OK);  // only bits 24-31
    EXPECT_EQ(get(v.object, v.indexMember), i4(8));
  }
}

TEST_F(PaletteTest, AChangedPaletteIsSeenByEveryControl) {
  auto first = initialisedControl(), second = initialisedControl();
  Variant a = automation::dispatchOf(first), b = automation::dispatchOf(second);
  ASSERT_EQ(putIndexed(a, "Colors", {i4(2)}, i4(0x123456)), S_OK);
  EXPECT_EQ(get(b, "Colors", {i4(2)}), i4(0x123456));

  Variant font = get(get(b, "XFonts"), "Item", {i4(0)});
  ASSERT_EQ(put(font, "ColorIndex", i4(10)), S_OK);
  EXPECT_EQ(get(font, "Color"), i4(0x123456));
  ASSERT_EQ(put(font, "Color", i4(0x0000FF)), S_OK);  // pure red now lives nowhere
  EXPECT_NE(get(font, "ColorIndex"), i4(10));
  ASSERT_EQ(put(font, "Color", i4(0x123456)), S_OK);
  EXPECT_EQ(get(font, "ColorIndex"), i4(10));

  // ResetContent keeps the palette; InitContent restores it for everyone.
  get(b, "ResetContent");
  EXPECT_EQ(get(a, "Colors", {i4(2)}), i4(0x123456));
  get(b, "InitContent");
  EXPECT_EQ(get(a, "Colors", {i4(2)}), i4(0x0000FF));
}

}  // namespace
}  // namespace qvorn::model
