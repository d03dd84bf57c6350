// Styles: the default style, and what each cell format from index 21 on writes.

#include "xml_fixture.h"

namespace qvorn::testing {
namespace {

using XmlStylesTest = XmlTest;

constexpr std::string_view kDefaultStyle =
    "<Style ss:ID=\"Default\" ss:Name=\"Normal\"><Alignment ss:Vertical=\"Center\"/><Borders/>"
    "<Font ss:FontName=\"Arial\" ss:CharSet=\"1\" ss:Size=\"10\"/><Interior/><NumberFormat/><Protection/></Style>";

TEST_F(XmlStylesTest, DefaultStyleOnlyForTheDefaultFormats) {
  ASSERT_EQ(workbook.CellFormats.size(), 21u);
  EXPECT_EQ(part("Styles"), "<Styles>" + std::string(kDefaultStyle) + "</Styles>");
  workbook.XFonts.at(0).Name = "Arial & Co";
  workbook.XFonts.at(0).Height = 65536 + 170;  // written in 16 bits, 8.5 points
  workbook.XFonts.at(0).CharSet = 0;
  EXPECT_EQ(elementIn(part("Styles"), "Font"), "<Font ss:FontName=\"Arial &amp; Co\" ss:CharSet=\"0\" ss:Size=\"8.5\"/>");
  workbook.XFonts.clear();  // no font 0 to name
  EXPECT_EQ(part("Styles"),
            "<Styles><Style ss:ID=\"Default\" ss:Name=\"Normal\"><Alignment ss:Vertical=\"Center\"/><Borders/>"
            "<Interior/><NumberFormat/><Protection/></Style></Styles>");
}

// One format appended as s21, changed one way per case; the style's children.
TEST_F(XmlStylesTest, EachFormatPropertyAndItsElement) {
  struct Case {
    const char* what;
    void (*change)(model::CXFormat&);
    std::string children;
  };
  using model::CXFormat;
  const Case cases[] = {
      {"the defaults: nothing", [](CXFormat&) {}, ""},
      {"general alignment hides the vertical one", [](CXFormat& f) { f.VertAlignment = 1; }, ""},
      {"alignment", [](CXFormat& f) { f.HorizAlignment = 3, f.VertAlignment = 1; },
       "<Alignment ss:Horizontal=\"Right\" ss:Vertical=\"Center\"/>"},
      {"alignment words", [](CXFormat& f) { f.HorizAlignment = 6, f.VertAlignment = 4; },
       "<Alignment ss:Horizontal=\"CenterAcrossSelection\" ss:Vertical=\"Distributed\"/>"},
      {"alignment without words", [](CXFormat& f) { f.HorizAlignment = 8, f.VertAlignment = 5; }, "<Alignment/>"},
      {"hair bottom line in the system colour", [](CXFormat& f) { f.Borders[model::xlEdgeBottom] = {64, 7}; },
       "<Borders><Border ss:Position=\"Bottom\" ss:LineStyle=\"Continuous\"/></Borders>"},
      {"border order and colours",
       [](CXFormat& f) {
         f.Borders[model::xlDiagonalUp] = {10, 13};
         f.Borders[model::xlEdgeTop] = {12, 6};
         f.Borders[model::xlEdgeLeft] = {0, 1};
         f.Borders[model::xlDiagonalDown] = {8, 14};  // a line style without a word
       },
       "<Borders><Border ss:Position=\"Left\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
       "<Border ss:Position=\"Top\" ss:LineStyle=\"Double\" ss:Weight=\"3\" ss:Color=\"#0000FF\"/>"
       "<Border ss:Position=\"DiagonalLeft\" ss:Color=\"#000000\"/>"
       "<Border ss:Position=\"DiagonalRight\" ss:LineStyle=\"SlantDashDot\" ss:Weight=\"2\" ss:Color=\"#FF0000\"/>"
       "</Borders>"},
      {"font with a colour", [](CXFormat& f) { f.FontIndex = 7; },
       "<Font ss:FontName=\"Arial\" ss:Size=\"10\" ss:Color=\"#FF0000\"/>"},
      {"font in the automatic colour", [](CXFormat& f) { f.FontIndex = 8; }, "<Font ss:FontName=\"Arial\" ss:Size=\"10\"/>"},
      {"font that is not there", [](CXFormat& f) { f.FontIndex = 99; }, ""},
      {"solid interior", [](CXFormat& f) { f.Interior = {1, 65, 10}; },
       "<Interior ss:Color=\"#FF0000\" ss:Pattern=\"Solid\"/>"},
      {"patterned interior", [](CXFormat& f) { f.Interior = {2, 65, 10}; },
       "<Interior ss:Color=\"#FFFFFF\" ss:Pattern=\"Gray50\" ss:PatternColor=\"#FF0000\"/>"},
      {"last pattern", [](CXFormat& f) { f.Interior = {18, 12, 8}; },
       "<Interior ss:Color=\"#0000FF\" ss:Pattern=\"Gray0625\" ss:PatternColor=\"#000000\"/>"},
      {"pattern without a word", [](CXFormat& f) { f.Interior = {19, 12, 8}; },
       "<Interior ss:Color=\"#0000FF\" ss:PatternColor=\"#000000\"/>"},
      {"number format", [](CXFormat& f) { f.NumberFormatIndex = 176; },
       "<NumberFormat ss:Format=\"0.00&quot;元&quot;\"/>"},
      {"number format slot that is empty", [](CXFormat& f) { f.NumberFormatIndex = 100; }, ""},
      {"number format beyond the list", [](CXFormat& f) { f.NumberFormatIndex = 5000; }, ""},
      {"unlocked", [](CXFormat& f) { f.CellProtection = 0; }, ""},
      {"formula hidden, unlocked", [](CXFormat& f) { f.CellProtection = 2; },
       "<Protection x:HideFormula=\"1\" ss:Protected=\"0\"/>"},
      {"formula hidden, locked", [](CXFormat& f) { f.CellProtection = 3; }, "<Protection x:HideFormula=\"1\"/>"},
  };
  ASSERT_EQ(workbook.XFonts.size(), 7u);  // fonts 7 and 8 follow the defaults
  model::CXFont red;
  red.Name = "Arial";
  red.Height = 200;
  red.ColorIndex = 10;
  workbook.XFonts.append(red);
  red.ColorIndex = model::ColorPalette::kAutomaticFont;
  workbook.XFonts.append(red);
  workbook.NumberFormats.setFormatAt(176, text::utf16ToAnsi(u"0.00\"元\""));
  for (const Case& c : cases) {
    workbook.CellFormats.resize(21);
    model::CXFormat format;
    c.change(format);
    workbook.CellFormats.append(format);
    std::string expected = c.children.empty() ? "<Style ss:ID=\"s21\"/>" : "<Style ss:ID=\"s21\">" + c.children + "</Style>";
    EXPECT_EQ(part("Styles"), "<Styles>" + std::string(kDefaultStyle) + expected + "</Styles>") << c.what;
  }
}

TEST_F(XmlStylesTest, OneStylePerFormatFrom21On) {
  model::CXFormat format;
  format.HorizAlignment = 1;
  workbook.CellFormats.append(format);
  workbook.CellFormats.append(format);
  workbook.CellFormats.at(5).HorizAlignment = 2;  // below 21: the default style stands for it
  std::string styles = part("Styles");
  EXPECT_EQ(styles.substr(kDefaultStyle.size() + 8),
            "<Style ss:ID=\"s21\"><Alignment ss:Horizontal=\"Left\" ss:Vertical=\"Bottom\"/></Style>"
            "<Style ss:ID=\"s22\"><Alignment ss:Horizontal=\"Left\" ss:Vertical=\"Bottom\"/></Style></Styles>");
}

}  // namespace
}  // namespace qvorn::testing
