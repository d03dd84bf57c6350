// Cell formats: defaults, equality without Type, FindOrAppend, the border set and its
// aggregate members, the interior, and the 21 formats of a new workbook.

#include <functional>

#include "formatting_fixture.h"
#include "model/format_records.h"
#include "model/xfont.h"
#include "model/xformat.h"

namespace qvorn::model {
namespace {

using namespace qvorn::testing;
using automation::Variant;

using CellFormatTest = FormattingTest;

Variant newFormat(std::shared_ptr<CXFormat> format = std::make_shared<CXFormat>()) {
  return automation::dispatchOf(std::move(format));
}

TEST_F(CellFormatTest, NewFormatDefaults) {
  Variant f = newFormat();
  struct Case {
    const char* member;
    Variant value;
  };
  const Case cases[] = {
      {"Key", bstr(u"")},
      {"FontIndex", i4(0)},
      {"NumberFormatIndex", i4(0)},
      {"Type", Variant::ui1(0)},
      {"HorizAlignment", Variant::ui1(0)},
      {"VertAlignment", Variant::ui1(2)},
      {"TextRotationAngle", i4(0)},
      {"TextIndent", i4(0)},
      {"TextControl", Variant::ui1(0)},
      {"CellProtection", Variant::ui1(1)},
  };
  for (const Case& c : cases) EXPECT_EQ(get(f, c.member), c.value) << c.member;
  CXFormat x;
  EXPECT_EQ(x.ParentStyleIndex, 0);
  EXPECT_EQ(x.AttributeFlags, 0x3D);
  Variant interior = get(f, "Interior");
  EXPECT_EQ(get(interior, "Pattern"), Variant::ui1(0));
  EXPECT_EQ(get(interior, "ColorIndex"), i4(65));
  EXPECT_EQ(get(interior, "PatternColorIndex"), i4(64));
}

TEST_F(CellFormatTest, OneByteMembersRefuseValuesOutsideAByte) {
  Variant f = newFormat();
  for (const char* member : {"Type", "HorizAlignment", "VertAlignment", "TextRotationAngle", "TextIndent",
                             "TextControl", "CellProtection"}) {
    SCOPED_TRACE(member);
    ASSERT_EQ(put(f, member, i4(20)), S_OK);
    EXPECT_EQ(put(f, member, i4(256)), DISP_E_OVERFLOW);
    EXPECT_EQ(put(f, member, i4(-1)), DISP_E_OVERFLOW);
    EXPECT_EQ(automation::coerceToI4(get(f, member)), 20);
  }
  EXPECT_EQ(put(get(f, "Interior"), "Pattern", i4(300)), DISP_E_OVERFLOW);
  EXPECT_EQ(put(get(get(f, "Borders"), "Item", {i4(0)}), "LineStyle", i4(300)), DISP_E_OVERFLOW);
  EXPECT_EQ(put(f, "Borders", get(f, "Borders")), CTL_E_SETNOTSUPPORTED);
  EXPECT_EQ(put(f, "Interior", get(f, "Interior")), CTL_E_SETNOTSUPPORTED);
}

TEST_F(CellFormatTest, EqualityComparesEverythingButType) {
  const std::function<void(CXFormat&)> changes[] = {
      [](CXFormat& x) { x.Key = "k"; },
      [](CXFormat& x) { x.FontIndex = 1; },
      [](CXFormat& x) { x.NumberFormatIndex = 1; },
      [](CXFormat& x) { x.HorizAlignment = 1; },
      [](CXFormat& x) { x.VertAlignment = 1; },
      [](CXFormat& x) { x.TextRotationAngle = 1; },
      [](CXFormat& x) { x.TextIndent = 1; },
      [](CXFormat& x) { x.TextControl = 1; },
      [](CXFormat& x) { x.CellProtection = 0; },
      [](CXFormat& x) { x.ParentStyleIndex = 1; },
      [](CXFormat& x) { x.AttributeFlags = 0; },
      [](CXFormat& x) { x.Borders[xlDiagonalUp].ColorIndex = 1; },
      [](CXFormat& x) { x.Borders[xlEdgeLeft].LineStyle = 1; },
      [](CXFormat& x) { x.Interior.Pattern = 1; },
      [](CXFormat& x) { x.Interior.ColorIndex = 1; },
      [](CXFormat& x) { x.Interior.PatternColorIndex = 1; },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    CXFormat changed;
    changes[i](changed);
    EXPECT_FALSE(changed == CXFormat{}) << "change " << i;
  }
  CXFormat style;
  style.Type = xlXFormatStyle;
  EXPECT_TRUE(style == CXFormat{});
}

TEST_F(CellFormatTest, AddAfterInitContent) {
  auto control = initialisedControl();
  Variant formats = get(automation::dispatchOf(control), "CellFormats");
  auto format = std::make_shared<CXFormat>();
  // Differs from 15 in AttributeFlags and from 1 to 14 in ParentStyleIndex.
  EXPECT_EQ(get(formats, "Add", {newFormat(format)}), i4(21));
  EXPECT_EQ(get(formats, "Add", {newFormat(format)}), i4(21));

  // A style-type copy of the default cell format finds it.
  auto copy = std::make_shared<CXFormat>(control->workbook.CellFormats.at(15));
  copy->Type = xlXFormatStyle;
  EXPECT_EQ(get(formats, "Add", {newFormat(copy)}), i4(15));
  EXPECT_EQ(get(formats, "Add", {automation::dispatchOf(std::make_shared<CXFont>())}), i4(-1));
  EXPECT_EQ(get(formats, "Count"), i4(22));

  // The stored copy owns its own borders.
  format->Borders[0].LineStyle = 5;
  EXPECT_EQ(control->workbook.CellFormats.at(21).Borders[0].LineStyle, 0);
}

TEST_F(CellFormatTest, TheTwentyOneDefaults) {
  auto control = initialisedControl();
  const CXFormats& formats = control->workbook.CellFormats;
  ASSERT_EQ(formats.size(), 21u);
  struct Row {
    std::size_t first, last;
    std::uint8_t type;
    std::int32_t font, numberFormat;
    std::uint16_t parent;
    std::uint8_t flags;
  };
  const Row rows[] = {
      {0, 0, 1, 0, 0, 4095, 0},       {1, 2, 1, 1, 0, 4095, 0x3D},    {3, 4, 1, 2, 0, 4095, 0x3D},
      {5, 14, 1, 0, 0, 4095, 0x3D},   {15, 15, 0, 0, 0, 0, 0},        {16, 16, 1, 5, 9, 4095, 0x3E},
      {17, 17, 1, 5, 44, 4095, 0x3E}, {18, 18, 1, 5, 42, 4095, 0x3E}, {19, 19, 1, 5, 43, 4095, 0x3E},
      {20, 20, 1, 5, 41, 4095, 0x3E},
  };
  for (const Row& row : rows) {
    for (std::size_t i = row.first; i <= row.last; ++i) {
      SCOPED_TRACE(i);
      CXFormat expected;
      expected.Type = row.type;
      expected.FontIndex = row.font;
      expected.NumberFormatIndex = row.numberFormat;
      expected.ParentStyleIndex = row.parent;
      expected.AttributeFlags = row.flags;
      EXPECT_EQ(formats.at(i), expected);
      EXPECT_EQ(formats.at(i).Type, row.type);
    }
  }
  // The normal style's format is the XF record every BIFF8 file starts with.
  const XfRecordBody normal = {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x20};
  EXPECT_EQ(packXfRecord(formats.at(0)), normal);
  Variant f16 = get(get(automation::dispatchOf(control), "CellFormats"), "Item", {i4(16)});
  EXPECT_EQ(get(f16, "NumberFormatIndex"), i4(9));
}

TEST_F(CellFormatTest, BordersActOnAllSixLines) {
  auto format = std::make_shared<CXFormat>();
  Variant borders = get(newFormat(format), "Borders");
  EXPECT_EQ(get(borders, "Count"), i4(6));

  ASSERT_EQ(put(borders, "ColorIndex", i4(10)), S_OK);
  for (const CBorder& line : format->Borders.lines) EXPECT_EQ(line.ColorIndex, 10);
  ASSERT_EQ(put(borders, "ColorIndex", i4(-1)), S_OK);
  for (const CBorder& line : format->Borders.lines) EXPECT_EQ(line.ColorIndex, 65535);
  EXPECT_EQ(get(borders, "ColorIndex"), i4(0));

  ASSERT_EQ(put(borders, "LineStyle", i4(1)), S_OK);
  for (const CBorder& line : format->Borders.lines) EXPECT_EQ(line.LineStyle, 1);
  EXPECT_EQ(put(borders, "LineStyle", i4(256)), DISP_E_OVERFLOW);
  for (const CBorder& line : format->Borders.lines) EXPECT_EQ(line.LineStyle, 1);
  EXPECT_EQ(automation::coerceToI4(get(borders, "LineStyle")), 0);

  ASSERT_EQ(put(borders, "Color", i4(0x0000FF)), S_OK);  // changes nothing
  for (const CBorder& line : format->Borders.lines) EXPECT_EQ(line.ColorIndex, 65535);
  EXPECT_EQ(get(borders, "Color"), i4(0));

  // Both diagonals are styled now: the written XF shows both, with line 5's style.
  format->Borders[xlDiagonalUp].LineStyle = 2;
  XfRecordBody body = packXfRecord(*format);
  EXPECT_EQ(body[13] & 0xC0, 0xC0);
  EXPECT_EQ((body[16] >> 5) | ((body[17] & 1) << 3), 2);
}

TEST_F(CellFormatTest, BorderItemsAreTheFormatsOwnLines) {
  auto format = std::make_shared<CXFormat>();
  Variant borders = get(newFormat(format), "Borders");
  for (Variant index : {i4(-1), i4(6), bstr(u"left"), Variant::null()}) {
    EXPECT_TRUE(isNull(get(borders, "Item", {index}))) << automation::describeVariant(index);
  }
  Variant bottom = get(borders, "Item", {bstr(u"3")});  // converted as a number
  ASSERT_EQ(put(bottom, "LineStyle", i4(6)), S_OK);
  EXPECT_EQ(format->Borders[xlEdgeBottom].LineStyle, 6);
  EXPECT_EQ(dispatchOf(bottom).identity(), dispatchOf(get(borders, "Item", {i4(3)})).identity());
}

TEST_F(CellFormatTest, SolidFillShowsThePatternColour) {
  Variant interior = get(newFormat(), "Interior");
  ASSERT_EQ(put(interior, "Pattern", i4(1)), S_OK);
  ASSERT_EQ(put(interior, "PatternColorIndex", i4(10)), S_OK);
  EXPECT_EQ(get(interior, "PatternColor"), i4(0x0000FF));
  EXPECT_EQ(get(interior, "Color"), i4(0xFFFFFF));
  EXPECT_EQ(get(interior, "ColorIndex"), i4(65));
}

TEST_F(CellFormatTest, ABorderReferenceOutlivesItsFormat) {
  auto control = initialisedControl();
  Variant formats = get(automation::dispatchOf(control), "CellFormats");
  Variant line = get(get(get(formats, "Item", {i4(0)}), "Borders"), "Item", {i4(0)});
  get(formats, "Clear");
  ASSERT_EQ(put(line, "LineStyle", i4(3)), S_OK);  // a detached line, never freed memory
  EXPECT_EQ(get(line, "LineStyle"), Variant::ui1(3));
}

}  // namespace
}  // namespace qvorn::model
