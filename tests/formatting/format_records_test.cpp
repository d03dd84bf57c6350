// The FONT and XF record bodies: every model field to its bits and back, truncation to
// the field widths, the shared diagonal, and the byte-level round trip.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "model/format_records.h"

namespace qvorn::model {
namespace {

// Cell format equality leaves Type out; the correspondence must carry it too.
bool sameFormat(const CXFormat& a, const CXFormat& b) { return a == b && a.Type == b.Type; }

XfRecordBody bodyWith(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
  XfRecordBody body{};
  for (auto [offset, value] : bytes) body[offset] = value;
  return body;
}

// A format whose every field is 0, the starting point of the cases.
CXFormat blankFormat() { return unpackXfRecord(XfRecordBody{}); }

struct XfCase {
  const char* field;
  std::function<void(CXFormat&)> set;
  XfRecordBody body;
};

std::vector<XfCase> everyField() {
  return {
      {"FontIndex", [](CXFormat& x) { x.FontIndex = 0xBEEF; }, bodyWith({{0, 0xEF}, {1, 0xBE}})},
      {"NumberFormatIndex", [](CXFormat& x) { x.NumberFormatIndex = 0x1234; }, bodyWith({{2, 0x34}, {3, 0x12}})},
      {"CellProtection", [](CXFormat& x) { x.CellProtection = 3; }, bodyWith({{4, 0x03}})},
      {"Type", [](CXFormat& x) { x.Type = 1; }, bodyWith({{4, 0x04}})},
      {"ParentStyleIndex", [](CXFormat& x) { x.ParentStyleIndex = 0xABC; }, bodyWith({{4, 0xC0}, {5, 0xAB}})},
      {"HorizAlignment", [](CXFormat& x) { x.HorizAlignment = 7; }, bodyWith({{6, 0x07}})},
      {"wrap", [](CXFormat& x) { x.TextControl = 1; }, bodyWith({{6, 0x08}})},
      {"VertAlignment", [](CXFormat& x) { x.VertAlignment = 4; }, bodyWith({{6, 0x40}})},
      {"TextRotationAngle", [](CXFormat& x) { x.TextRotationAngle = 255; }, bodyWith({{7, 0xFF}})},
      {"TextIndent", [](CXFormat& x) { x.TextIndent = 15; }, bodyWith({{8, 0x0F}})},
      {"shrink", [](CXFormat& x) { x.TextControl = 2; }, bodyWith({{8, 0x10}})},
      {"AttributeFlags", [](CXFormat& x) { x.AttributeFlags = 0x3F; }, bodyWith({{9, 0xFC}})},
      {"left style", [](CXFormat& x) { x.Borders[xlEdgeLeft].LineStyle = 13; }, bodyWith({{10, 0x0D}})},
      {"right style", [](CXFormat& x) { x.Borders[xlEdgeRight].LineStyle = 13; }, bodyWith({{10, 0xD0}})},
      {"top style", [](CXFormat& x) { x.Borders[xlEdgeTop].LineStyle = 13; }, bodyWith({{11, 0x0D}})},
      {"bottom style", [](CXFormat& x) { x.Borders[xlEdgeBottom].LineStyle = 13; }, bodyWith({{11, 0xD0}})},
      {"left colour", [](CXFormat& x) { x.Borders[xlEdgeLeft].ColorIndex = 127; }, bodyWith({{12, 0x7F}})},
      {"right colour", [](CXFormat& x) { x.Borders[xlEdgeRight].ColorIndex = 127; },
       bodyWith({{12, 0x80}, {13, 0x3F}})},
      {"diagonal down", [](CXFormat& x) { x.Borders[xlDiagonalDown] = {0x55, 9}; },
       bodyWith({{13, 0x40}, {15, 0x40}, {16, 0x35}, {17, 0x01}})},
      {"diagonal up", [](CXFormat& x) { x.Borders[xlDiagonalUp] = {0x55, 9}; },
       bodyWith({{13, 0x80}, {15, 0x40}, {16, 0x35}, {17, 0x01}})},
      {"both diagonals", [](CXFormat& x) { x.Borders[xlDiagonalDown] = x.Borders[xlDiagonalUp] = {0x55, 9}; },
       bodyWith({{13, 0xC0}, {15, 0x40}, {16, 0x35}, {17, 0x01}})},
      {"top colour", [](CXFormat& x) { x.Borders[xlEdgeTop].ColorIndex = 127; }, bodyWith({{14, 0x7F}})},
      {"bottom colour", [](CXFormat& x) { x.Borders[xlEdgeBottom].ColorIndex = 127; },
       bodyWith({{14, 0x80}, {15, 0x3F}})},
      {"Pattern", [](CXFormat& x) { x.Interior.Pattern = 63; }, bodyWith({{17, 0xFC}})},
      {"PatternColorIndex", [](CXFormat& x) { x.Interior.PatternColorIndex = 127; }, bodyWith({{18, 0x7F}})},
      {"Interior ColorIndex", [](CXFormat& x) { x.Interior.ColorIndex = 127; }, bodyWith({{18, 0x80}, {19, 0x3F}})},
  };
}

TEST(XfRecord, EveryFieldPacksToItsBitsAndBack) {
  EXPECT_EQ(packXfRecord(blankFormat()), XfRecordBody{});
  for (const XfCase& c : everyField()) {
    SCOPED_TRACE(c.field);
    CXFormat format = blankFormat();
    c.set(format);
    EXPECT_EQ(packXfRecord(format), c.body);
    EXPECT_TRUE(sameFormat(unpackXfRecord(c.body), format));
  }
}

TEST(XfRecord, PackingTruncatesToTheFieldWidths) {
  struct Case {
    const char* field;
    std::function<void(CXFormat&)> set;
    XfRecordBody body;
  };
  const Case cases[] = {
      {"FontIndex", [](CXFormat& x) { x.FontIndex = 0x12345; }, bodyWith({{0, 0x45}, {1, 0x23}})},
      {"NumberFormatIndex", [](CXFormat& x) { x.NumberFormatIndex = -1; }, bodyWith({{2, 0xFF}, {3, 0xFF}})},
      {"CellProtection", [](CXFormat& x) { x.CellProtection = 0xFF; }, bodyWith({{4, 0x03}})},
      {"Type", [](CXFormat& x) { x.Type = 2; }, bodyWith({})},
      {"ParentStyleIndex", [](CXFormat& x) { x.ParentStyleIndex = 0xFFFF; }, bodyWith({{4, 0xF0}, {5, 0xFF}})},
      {"HorizAlignment", [](CXFormat& x) { x.HorizAlignment = 0xFF; }, bodyWith({{6, 0x07}})},
      {"VertAlignment", [](CXFormat& x) { x.VertAlignment = 8; }, bodyWith({})},
      {"TextIndent", [](CXFormat& x) { x.TextIndent = 20; }, bodyWith({{8, 0x04}})},
      {"TextControl", [](CXFormat& x) { x.TextControl = 0xFF; }, bodyWith({{6, 0x08}, {8, 0x10}})},
      {"AttributeFlags", [](CXFormat& x) { x.AttributeFlags = 0xFF; }, bodyWith({{9, 0xFC}})},
      {"line style", [](CXFormat& x) { x.Borders[xlEdgeLeft].LineStyle = 0x1F; }, bodyWith({{10, 0x0F}})},
      {"line colour", [](CXFormat& x) { x.Borders[xlEdgeTop].ColorIndex = 0x7FFF; }, bodyWith({{14, 0x7F}})},
      {"Pattern", [](CXFormat& x) { x.Interior.Pattern = 0xFF; }, bodyWith({{17, 0xFC}})},
      {"fill colours", [](CXFormat& x) { x.Interior = {0, 65 + 128, 64 + 256}; },
       bodyWith({{18, 0xC0}, {19, 0x20}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    CXFormat format = blankFormat();
    c.set(format);
    EXPECT_EQ(packXfRecord(format), c.body);
  }
}

TEST(XfRecord, OneDiagonalStyleAndColourForBothLines) {
  CXFormat format = blankFormat();
  format.Borders[xlDiagonalDown] = {10, 2};
  format.Borders[xlDiagonalUp] = {20, 0};  // not styled: its colour is not written
  EXPECT_EQ(packXfRecord(format), bodyWith({{13, 0x40}, {15, 0x80}, {16, 0x42}}));
  format.Borders[xlDiagonalUp].LineStyle = 3;  // styled: it wins
  EXPECT_EQ(packXfRecord(format), bodyWith({{13, 0xC0}, {15, 0x00}, {16, 0x65}}));
  format.Borders[xlDiagonalDown].LineStyle = format.Borders[xlDiagonalUp].LineStyle = 0;
  EXPECT_EQ(packXfRecord(format), XfRecordBody{});
}

TEST(XfRecord, WrapAndShrinkTogetherBothKept) {
  EXPECT_EQ(unpackXfRecord(bodyWith({{6, 0x08}, {8, 0x13}})).TextControl, 3);
  EXPECT_EQ(packXfRecord(unpackXfRecord(bodyWith({{6, 0x08}, {8, 0x13}}))), bodyWith({{6, 0x08}, {8, 0x13}}));
  EXPECT_EQ(unpackXfRecord(bodyWith({{8, 0x13}})).TextIndent, 3);
}

TEST(XfRecord, UnpackedDiagonalFlagsChooseTheLines) {
  CXFormat down = unpackXfRecord(bodyWith({{13, 0x40}, {15, 0x40}, {16, 0x35}, {17, 0x01}}));
  EXPECT_EQ(down.Borders[xlDiagonalDown], (CBorder{0x55, 9}));
  EXPECT_EQ(down.Borders[xlDiagonalUp], CBorder{});  // flag clear: the default line
  CXFormat none = unpackXfRecord(bodyWith({{15, 0x40}, {16, 0x35}, {17, 0x01}}));
  EXPECT_EQ(none.Borders[xlDiagonalDown], CBorder{});
  EXPECT_EQ(none.Borders[xlDiagonalUp], CBorder{});
}

// Any body whose reserved bits are clear, that names a diagonal style only with a
// diagonal flag, and that does not set wrap together with shrink, comes back unchanged.
TEST(XfRecord, BodiesRoundTripByteForByte) {
  std::mt19937 random(20240607);
  for (int n = 0; n < 2000; ++n) {
    XfRecordBody body;
    for (std::uint8_t& b : body) b = static_cast<std::uint8_t>(random());
    body[4] &= 0xF7;  // prefix flag
    body[6] &= 0x7F;  // justify last line
    body[8] &= 0x1F;  // reserved, reading order
    body[9] &= 0xFC;  // reserved
    body[17] &= 0xFD;  // reserved bit 25 of the second line field
    body[19] &= 0x3F;
    if (body[8] & 0x10) body[6] &= 0xF7;  // shrink wins over wrap
    bool diagonal = (body[13] & 0xC0) != 0;
    std::uint32_t style = (body[16] >> 5) | ((body[17] & 0x01) << 3);
    if (!diagonal || style == 0) {
      body[13] &= 0x3F;
      body[15] &= 0x3F;  // diagonal colour and style cleared
      body[16] = 0;
      body[17] &= 0xFC;
    }
    ASSERT_EQ(packXfRecord(unpackXfRecord(body)), body) << "body " << n;
  }
}

TEST(FontRecord, FieldsRoundTripAndReadAsTheReaderDoes) {
  const std::array<std::uint8_t, kFontFixedSize> body = {0xD2, 0x00, 0x0F, 0x00, 0x0A, 0x00, 0xBC,
                                                         0x02, 0x01, 0x00, 0x21, 0x02, 0x86, 0x00};
  FontRecordFields fields = unpackFontFields(body);
  EXPECT_EQ(fields, (FontRecordFields{210, 0x0F, 10, 700, 1, 0x21, 2, 134}));
  EXPECT_EQ(packFontFields(fields), body);

  CXFont font;
  applyFontFields(fields, font);
  EXPECT_EQ(font.Height, 210);  // 10.5 points kept in twips
  EXPECT_EQ(font.Style, 0x0B);  // italic and strikethrough kept, bold from the weight
  EXPECT_EQ(font.ColorIndex, 10);
  EXPECT_EQ(font.SubSuperScript, 1);
  EXPECT_EQ(font.Underline, 0x21);
  EXPECT_EQ(font.CharSet, 134);
  fields.weight = 699;
  applyFontFields(fields, font);
  EXPECT_EQ(font.Style, 0x0A);
}

TEST(FontRecord, WrittenFieldsTakeBoldFromStyleAndUnderlineFromUnderline) {
  CXFont font;
  font.Style = 15;
  font.Height = 240;
  font.ColorIndex = 0x12345;
  font.SubSuperScript = 2;
  EXPECT_EQ(fontFieldsOf(font), (FontRecordFields{240, 0x0A, 0x2345, 700, 2, 0, 0, 1}));
  font.Style = 4;
  font.Underline = 1;
  font.Height = 70000 * 20;
  EXPECT_EQ(fontFieldsOf(font), (FontRecordFields{(70000 * 20) & 0xFFFF, 0, 0x2345, 400, 2, 1, 0, 1}));
}

}  // namespace
}  // namespace qvorn::model
