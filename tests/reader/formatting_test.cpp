// Formatting records of every version: FONT, FORMAT, XF, STYLE and PALETTE.

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "sheet_records.h"

namespace qvorn::biff::testing {
namespace {

// A BIFF5 to BIFF8 FONT body: height, options, colour, weight, escapement, underline,
// family, character set, a reserved byte, then the name.
Body modernFont(std::uint16_t height, std::uint16_t options, std::uint16_t weight, const std::string& name,
                bool biff8) {
  Body body;
  body.u16(height).u16(options).u16(12).u16(weight).u16(2).u8(0x21).u8(0).u8(134).u8(0);
  body.u8(static_cast<std::uint8_t>(name.size()));
  if (biff8) body.u8(0);
  return body.raw(name);
}

TEST(FontRecords, EachVersionsLayout) {
  ReadBack biff2 = readGlobals(kBiff2, [](WorkbookBuilder& b) {
    b.add(0x0031, Body().u16(200).u16(0x0F).u8(5).raw("Arial")).add(0x0045, Body().u16(10));
  });
  const model::CXFont& f2 = biff2.workbook().XFonts.at(0);
  EXPECT_EQ(f2.Name, "Arial");
  EXPECT_EQ(f2.Height, 200);
  EXPECT_EQ(f2.Style, 0x0B);  // bold, italic, strike-through; bit 2 is Underline
  EXPECT_EQ(f2.Underline, 1);
  EXPECT_EQ(f2.ColorIndex, 10);  // from FONTCOLOR
  EXPECT_EQ(f2.CharSet, model::xlDEFAULT);

  ReadBack biff3 =
      readGlobals(kBiff3, [](WorkbookBuilder& b) { b.add(0x0231, Body().u16(290).u16(0x04).u16(9).u8(3).raw("Tms")); });
  const model::CXFont& f3 = biff3.workbook().XFonts.at(0);
  EXPECT_EQ(std::tuple(f3.Name, f3.Height, f3.Style, f3.Underline, f3.ColorIndex), std::tuple("Tms", 290, 0, 1, 9));  // 14.5 points

  ReadBack biff5 = readGlobals(kBiff5, [](WorkbookBuilder& b) {
    b.add(0x0031, modernFont(240, 0x02, 700, "Bold", false)).add(0x0031, modernFont(240, 0x02, 699, "Thin", false));
  });
  const model::CXFont& bold = biff5.workbook().XFonts.at(0);
  EXPECT_EQ(bold.Style, 3);
  EXPECT_EQ(biff5.workbook().XFonts.at(1).Style, 2);
  EXPECT_EQ(std::tuple(bold.Underline, bold.SubSuperScript, bold.CharSet, bold.ColorIndex),
            std::tuple(0x21, 2, 134, 12));

  ReadBack biff8 = readGlobals(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x0031, Body().u16(180).u16(0).u16(8).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(2).u8(1).utf16(u"宋体"));
  });
  EXPECT_EQ(biff8.workbook().XFonts.at(0).Name, text::utf16ToAnsi(u"宋体"));
  EXPECT_EQ(biff8.workbook().XFonts.at(0).Height, 180);
}

// A BIFF2 FONT without FONTCOLOR keeps the automatic colour, and the record after it is
// handled as usual.
TEST(FontRecords, Biff2FontWithoutColourLeavesTheNextRecord) {
  ReadBack r = readSheet(
      kBiff2, [](WorkbookBuilder& b) { b.add(0x0031, Body().u16(200).u16(0).u8(1).raw("A")).number(0, 0, 5, 0); });
  EXPECT_EQ(r.workbook().XFonts.at(0).ColorIndex, model::ColorPalette::kAutomaticFont);
  EXPECT_TRUE(r.sheet(0).Cells.store.lookup(0, 0));
}

// File font index 4 is never used: the fifth record is font 5.
TEST(FontRecords, PositionFourCopiesTheFourthFont) {
  ReadBack r = readGlobals(kBiff8, [](WorkbookBuilder& b) {
    for (std::uint16_t i = 0; i < 6; ++i)
      b.add(0x0031, modernFont(static_cast<std::uint16_t>(200 + 20 * i), 0, 400, "F", true));
  });
  const model::CXFonts& fonts = r.workbook().XFonts;
  ASSERT_EQ(fonts.size(), 7u);
  std::vector<int> sizes;
  for (std::size_t i = 0; i < fonts.size(); ++i) sizes.push_back(static_cast<int>(fonts.at(i).Height));
  EXPECT_EQ(sizes, (std::vector<int>{200, 220, 240, 260, 260, 280, 300}));
}

TEST(FormatRecords, PlacementByVersion) {
  // Before BIFF5 the n-th record is format n, duplicates included.
  ReadBack biff3 = readGlobals(kBiff3, [](WorkbookBuilder& b) {
    b.add(0x001E, Body().u8(7).raw("General")).add(0x001E, Body().u8(1).raw("0")).add(0x001E, Body().u8(1).raw("0"));
  });
  EXPECT_EQ(biff3.workbook().NumberFormats.formats, (std::vector<std::string>{"General", "0", "0"}));
  ReadBack biff4 = readGlobals(kBiff4, [](WorkbookBuilder& b) { b.add(0x041E, Body().u16(99).u8(4).raw("0.00")); });
  EXPECT_EQ(biff4.workbook().NumberFormats.formats, (std::vector<std::string>{"0.00"}));

  ReadBack biff5 = readGlobals(kBiff5, [](WorkbookBuilder& b) { b.add(0x041E, Body().u16(164).u8(3).raw("0.0")); });
  ASSERT_EQ(biff5.workbook().NumberFormats.size(), 176u);
  EXPECT_EQ(biff5.workbook().NumberFormats.at(164), "0.0");
  ReadBack biff8 =
      readGlobals(kBiff8, [](WorkbookBuilder& b) { b.add(0x041E, Body().u16(200).u16(2).u8(1).utf16(u"0年")); });
  ASSERT_EQ(biff8.workbook().NumberFormats.size(), 201u);
  EXPECT_EQ(biff8.workbook().NumberFormats.at(200), text::utf16ToAnsi(u"0年"));
}

model::CXFormat readXf(Version v, std::uint16_t id, const Body& body) {
  ReadBack r = readGlobals(v, [&](WorkbookBuilder& b) { b.add(id, body); });
  EXPECT_EQ(r.workbook().CellFormats.size(), 1u);
  return r.workbook().CellFormats.at(0);
}

TEST(XfRecords, Biff2) {
  model::CXFormat x = readXf(kBiff2, 0x0043, Body().u8(3).u8(0).u8(0x80 | 0x05).u8(0xFB));
  EXPECT_EQ(x.FontIndex, 3);
  EXPECT_EQ(x.NumberFormatIndex, 5);
  EXPECT_EQ(x.CellProtection, 2);
  EXPECT_EQ(x.HorizAlignment, 3);
  for (auto line : {model::xlEdgeLeft, model::xlEdgeTop, model::xlEdgeRight, model::xlEdgeBottom}) {
    EXPECT_EQ(x.Borders[line], (model::CBorder{8, 1})) << line;
  }
  EXPECT_EQ(x.Interior, (model::CInterior{17, 64, 64}));
  model::CXFormat plain = readXf(kBiff2, 0x0043, Body().u8(0).u8(0).u8(0x40).u8(0x00));
  EXPECT_EQ(plain.Borders, model::CBorders{});
  EXPECT_EQ(plain.Interior, model::CInterior{});
  EXPECT_EQ(plain.CellProtection, 1);
}

// A BIFF3 and a BIFF4 XF from one body: only BIFF4 reads vertical alignment and orientation.
TEST(XfRecords, Biff3AndBiff4) {
  Body body;
  body.u8(2).u8(7).u8(0x05).u8(0).u8(0xF8 | 0x02).u8(0);  // locked, style; centre, wrap, bottom, 180 degrees
  body.u16(1 | (10 << 6) | (9 << 11));
  body.u32(1 | (8 << 3) | (2 << 8) | (12 << 11) | (3 << 16) | (13 << 19) | (5u << 24) | (14u << 27));
  for (auto [version, id, vertical, rotation] :
       {std::tuple(kBiff3, 0x0243, 2, 0), std::tuple(kBiff4, 0x0443, 3, 180)}) {
    model::CXFormat x = readXf(version, static_cast<std::uint16_t>(id), body);
    EXPECT_EQ(std::tuple(x.FontIndex, x.NumberFormatIndex, x.CellProtection, x.Type), std::tuple(2, 7, 1, 1));
    EXPECT_EQ(std::tuple(x.HorizAlignment, x.TextControl), std::tuple(2, 1));
    EXPECT_EQ(x.VertAlignment, vertical) << version;
    EXPECT_EQ(x.TextRotationAngle, rotation) << version;
    EXPECT_EQ(x.Interior, (model::CInterior{1, 9, 10}));
    EXPECT_EQ(x.Borders[model::xlEdgeTop], (model::CBorder{8, 1}));
    EXPECT_EQ(x.Borders[model::xlEdgeLeft], (model::CBorder{12, 2}));
    EXPECT_EQ(x.Borders[model::xlEdgeBottom], (model::CBorder{13, 3}));
    EXPECT_EQ(x.Borders[model::xlEdgeRight], (model::CBorder{14, 5}));
  }
}

TEST(XfRecords, Biff5) {
  Body body;
  body.u16(6).u16(164).u16(0x0002).u8(0x2B).u8(0x03);  // hidden; wrap, bottom, fill; orientation 180
  body.u32(20 | (30u << 7) | (4u << 16) | (2u << 22) | (40u << 25));
  body.u32(1 | (3u << 3) | (6u << 6) | (50u << 9) | (51u << 16) | (52u << 23));
  model::CXFormat x = readXf(kBiff5, 0x00E0, body);
  EXPECT_EQ(std::tuple(x.FontIndex, x.NumberFormatIndex, x.CellProtection, x.Type), std::tuple(6, 164, 2, 0));
  EXPECT_EQ(std::tuple(x.HorizAlignment, x.TextControl, x.VertAlignment), std::tuple(3, 1, 2));
  EXPECT_EQ(x.TextRotationAngle, 180);
  EXPECT_EQ(x.Interior, (model::CInterior{4, 30, 20}));
  EXPECT_EQ(x.Borders[model::xlEdgeBottom], (model::CBorder{40, 2}));
  EXPECT_EQ(x.Borders[model::xlEdgeTop], (model::CBorder{50, 1}));
  EXPECT_EQ(x.Borders[model::xlEdgeLeft], (model::CBorder{51, 3}));
  EXPECT_EQ(x.Borders[model::xlEdgeRight], (model::CBorder{52, 6}));
}

TEST(XfRecords, Biff8WrapAndShrinkBothKeptAndShortBodiesReadZero) {
  Body body;
  body.u16(1).u16(2).u16(0xFFF5).u8(0x08).u8(45).u8(0x13).u8(0xFC);
  body.u32(0).u32(0).u16(0);
  model::CXFormat x = readXf(kBiff8, 0x00E0, body);
  EXPECT_EQ(std::tuple(x.TextIndent, x.TextControl, x.TextRotationAngle), std::tuple(3, 3, 45));
  EXPECT_EQ(std::tuple(x.ParentStyleIndex, x.AttributeFlags), std::tuple(0xFFF, 0x3F));
  model::CXFormat cut = readXf(kBiff8, 0x00E0, Body().u16(9).u16(10));
  EXPECT_EQ(std::tuple(cut.FontIndex, cut.NumberFormatIndex, cut.CellProtection), std::tuple(9, 10, 0));
  EXPECT_EQ(cut.Interior, (model::CInterior{0, 0, 0}));
}

// XFEXT for XF `xf` with the given ExtProps (kind, FullColorExt kind, tint, value).
Body xfExt(std::uint16_t xf, std::initializer_list<std::array<std::uint32_t, 4>> properties, std::uint16_t count = 0xFFFF) {
  Body b;
  b.u16(0x087D).u16(0).u32(0).u32(0).u16(0).u16(xf).u16(0);
  b.u16(count == 0xFFFF ? static_cast<std::uint16_t>(properties.size()) : count);
  for (const auto& p : properties) {
    b.u16(static_cast<std::uint16_t>(p[0])).u16(20).u16(static_cast<std::uint16_t>(p[1])).u16(static_cast<std::uint16_t>(p[2]));
    b.u32(p[3]).u32(0).u32(0);
  }
  return b;
}

TEST(XfExtensions, ColoursBesideThePaletteAndDamagedRecords) {
  using Color = model::CExtendedColor;
  Body xf;
  xf.u16(1).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0).u32(0).u32(0).u16(0);
  ReadBack r = readGlobals(kBiff8, [&](WorkbookBuilder& b) {
    b.add(0x0031, Body().u16(200).u16(0).u16(8).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(1).u8(0).u8('A'));
    b.add(0x0031, Body().u16(200).u16(0).u16(8).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(1).u8(0).u8('B'));
    b.add(0x00E0, xf).add(0x00E0, xf);
    // Fill, top border, text (theme 4 darker by a quarter); an RGB background.
    b.add(0x087D, xfExt(0, {{0x04, 3, static_cast<std::uint16_t>(-8191), 4}, {0x07, 2, 0, 0x00563412}, {0x0D, 3, 0, 1},
                            {0x05, 1, 0, 10}, {0x0B, 0, 0, 0}, {0x0E, 4, 0, 0}}));
    // A count past the properties present, and an XF the file does not have: what reads stands.
    b.add(0x087D, xfExt(1, {{0x09, 2, 0, 0x00FF0000}}, 5));
    b.add(0x087D, xfExt(7, {{0x04, 2, 0, 0x00FFFFFF}}));
    b.add(0x087D, Body().u16(0x087D).u16(0));  // cut short
  });
  const model::CXFormat& x = r.workbook().CellFormats.at(0);
  EXPECT_EQ(x.ExactColors[model::CXFormat::kExactPatternColor], (Color{Color::kTheme, 4, -8191 / 32767.0}));
  EXPECT_EQ(x.ExactColors[model::CXFormat::kExactBackColor], (Color{Color::kIndexed, 10, 0}));
  EXPECT_EQ(x.ExactColors[model::xlEdgeTop], (Color{Color::kRgb, 0xFF123456, 0}));  // red, green, blue bytes
  EXPECT_EQ(x.ExactColors[model::xlDiagonalDown], (Color{Color::kAuto, 0, 0}));
  EXPECT_EQ(x.ExactColors[model::xlDiagonalUp], (Color{Color::kAuto, 0, 0}));
  EXPECT_FALSE(x.ExactColors[model::xlEdgeLeft].present());
  EXPECT_EQ(r.workbook().XFonts.at(1).ExactColor, (Color{Color::kTheme, 1, 0}));
  EXPECT_EQ(r.workbook().CellFormats.at(1).ExactColors[model::xlEdgeLeft], (Color{Color::kRgb, 0xFF0000FF, 0}));
}

TEST(StyleRecords, BuiltInAndUserDefined) {
  ReadBack r = readGlobals(kBiff8, [](WorkbookBuilder& b) {
    b.add(0x0293, Body().u16(0x8000 | 17).u8(3).u8(0xFF));
    b.add(0x0293, Body().u16(0x8000 | 5).u8(3).u8(2));   // a later record for style 3 wins
    b.add(0x0293, Body().u16(0x8000 | 9).u8(10).u8(0));  // no built-in style 10: ignored
    b.add(0x0293, Body().u16(21).u16(4).u8(0).raw("Mine"));
  });
  const model::CStyles& styles = r.workbook().Styles;
  ASSERT_EQ(styles.size(), 11u);
  EXPECT_EQ(std::tuple(styles.at(3).CellFormatIndex, styles.at(3).OutlineLevels), std::tuple(5, 2));
  EXPECT_EQ(styles.at(3).Name, text::utf16ToAnsi(model::CStyles::builtInNames()[3]));
  EXPECT_EQ(std::tuple(styles.at(10).Name, styles.at(10).CellFormatIndex), std::tuple("Mine", 21));
  ReadBack old =
      readGlobals(kBiff5, [](WorkbookBuilder& b) { b.add(0x0293, Body().u16(0x0F10 | 0x7000).u8(3).raw("Old")); });
  EXPECT_EQ(std::tuple(old.workbook().Styles.at(10).Name, old.workbook().Styles.at(10).CellFormatIndex),
            std::tuple("Old", 0xF10));
}

class PaletteRecord : public ::testing::Test {
 protected:
  void TearDown() override { model::ColorPalette::instance().reset(); }
};

TEST_F(PaletteRecord, ColoursReplaceTheFirstEntries) {
  ReadBack r = readGlobals(kBiff8, [](WorkbookBuilder& b) {
    Body body;
    body.u16(56).u8(0xFF).u8(0).u8(0).u8(0);
    for (int i = 1; i < 56; ++i) body.u32(0x00010203u * static_cast<std::uint32_t>(i));
    b.add(0x0092, body);
  });
  const model::ColorPalette& palette = model::ColorPalette::instance();
  EXPECT_EQ(palette.entry(0), 0x000000FF);
  EXPECT_EQ(palette.entry(55), 0x00010203 * 55);
}

// A count above the colours present sets only those the body holds.
TEST_F(PaletteRecord, CountBeyondTheBodyReadsWhatIsThere) {
  std::int32_t third = model::ColorPalette::instance().entry(2);
  readGlobals(kBiff8,
              [](WorkbookBuilder& b) { b.add(0x0092, Body().u16(56).u32(0x111111).u32(0x222222).u16(0x3333)); });
  const model::ColorPalette& palette = model::ColorPalette::instance();
  EXPECT_EQ(palette.entry(0), 0x111111);
  EXPECT_EQ(palette.entry(1), 0x222222);
  EXPECT_EQ(palette.entry(2), third);
}

}  // namespace
}  // namespace qvorn::biff::testing
