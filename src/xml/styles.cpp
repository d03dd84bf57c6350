// Styles: the default style, then one style per cell format from index 21 on, each
// naming only what differs from the format's defaults.

#include "model/palette.h"
#include "xml/document_parts.h"
#include "xml/xml_values.h"

namespace qvorn::xml {

namespace {

using model::CXFormat;
using xmldom::XmlWriter;

// Words by enumeration value. An empty word (or a value beyond a table) has no word in
// the format, and its attribute is left out.
constexpr std::string_view kHorizontal[] = {"",     "Left",    "Center",                "Right",
                                            "Fill", "Justify", "CenterAcrossSelection", "Distributed"};
constexpr std::string_view kVertical[] = {"Top", "Center", "Bottom", "Justify", "Distributed"};
constexpr std::string_view kLineStyle[] = {"",           "Continuous", "Continuous", "Dash",       "Dot",
                                           "Continuous", "Double",     "Continuous", "Dash",       "DashDot",
                                           "DashDot",    "DashDotDot", "DashDotDot", "SlantDashDot"};
constexpr std::string_view kLineWeight[] = {"", "1", "2", "1", "1", "3", "3", "", "2", "1", "2", "1", "2", "2"};
constexpr std::string_view kPattern[] = {"",
                                         "Solid",
                                         "Gray50",
                                         "Gray75",
                                         "Gray25",
                                         "HorzStripe",
                                         "VertStripe",
                                         "ReverseDiagStripe",
                                         "DiagStripe",
                                         "DiagCross",
                                         "ThickDiagCross",
                                         "ThinHorzStripe",
                                         "ThinVertStripe",
                                         "ThinReverseDiagStripe",
                                         "ThinDiagStripe",
                                         "ThinHorzCross",
                                         "ThinDiagCross",
                                         "Gray125",
                                         "Gray0625"};

// The border lines in the order the format lists them, with their positions.
struct BorderPosition {
  model::XlBordersIndex line;
  std::string_view position;
};
constexpr BorderPosition kBorderOrder[] = {
    {model::xlEdgeBottom, "Bottom"},         {model::xlEdgeLeft, "Left"},
    {model::xlEdgeRight, "Right"},           {model::xlEdgeTop, "Top"},
    {model::xlDiagonalDown, "DiagonalLeft"}, {model::xlDiagonalUp, "DiagonalRight"},
};

void optionalAttribute(XmlWriter& out, std::string_view name, std::string_view word) {
  if (!word.empty()) out.attribute(name, word);
}

void writeDefaultStyle(XmlWriter& out, const model::CXFonts& fonts) {
  out.startElement("Style");
  out.attribute("ss:ID", "Default");
  out.attribute("ss:Name", "Normal");
  out.startElement("Alignment");
  out.attribute("ss:Vertical", "Center");
  out.endElement();
  out.emptyElement("Borders");
  if (!fonts.empty()) {  // a workbook without fonts has no default font to name
    const model::CXFont& font = fonts.at(0);
    out.startElement("Font");
    modelTextAttribute(out, "ss:FontName", font.Name);
    out.attribute("ss:CharSet", font.CharSet);
    out.attribute("ss:Size", font.writtenPoints());
    out.endElement();
  }
  out.emptyElement("Interior");
  out.emptyElement("NumberFormat");
  out.emptyElement("Protection");
  out.endElement();
}

void writeAlignment(XmlWriter& out, const CXFormat& format) {
  if (format.HorizAlignment == 0) return;  // general alignment: the vertical one is not written either
  out.startElement("Alignment");
  optionalAttribute(out, "ss:Horizontal", wordOf(kHorizontal, format.HorizAlignment));
  optionalAttribute(out, "ss:Vertical", wordOf(kVertical, format.VertAlignment));
  out.endElement();
}

void writeBorders(XmlWriter& out, const CXFormat& format) {
  bool any = false;
  for (const model::CBorder& line : format.Borders.lines) any = any || line.LineStyle != 0;
  if (!any) return;
  out.startElement("Borders");
  for (const BorderPosition& place : kBorderOrder) {
    const model::CBorder& line = format.Borders[static_cast<std::size_t>(place.line)];
    if (line.LineStyle == 0) continue;
    out.startElement("Border");
    out.attribute("ss:Position", place.position);
    optionalAttribute(out, "ss:LineStyle", wordOf(kLineStyle, line.LineStyle));
    optionalAttribute(out, "ss:Weight", wordOf(kLineWeight, line.LineStyle));
    if (line.ColorIndex != 0 && line.ColorIndex != model::ColorPalette::kSystemForeground) {
      out.attribute("ss:Color", std::string_view(ColorText(line.ColorIndex)));
    }
    out.endElement();
  }
  out.endElement();
}

void writeFont(XmlWriter& out, const CXFormat& format, const model::CXFonts& fonts) {
  // Font 0 is the default style's; an index that names no font is left out.
  if (format.FontIndex == 0 || format.FontIndex < 0 || static_cast<std::size_t>(format.FontIndex) >= fonts.size()) {
    return;
  }
  const model::CXFont& font = fonts.at(static_cast<std::size_t>(format.FontIndex));
  out.startElement("Font");
  modelTextAttribute(out, "ss:FontName", font.Name);
  out.attribute("ss:Size", font.writtenPoints());
  if (font.ColorIndex != model::ColorPalette::kAutomaticFont) {
    out.attribute("ss:Color", std::string_view(ColorText(font.ColorIndex)));
  }
  out.endElement();
}

void writeInterior(XmlWriter& out, const CXFormat& format) {
  const model::CInterior& interior = format.Interior;
  if (interior.Pattern == model::xlPatternNone) return;
  const std::string fore = ColorText(interior.PatternColorIndex);
  out.startElement("Interior");
  if (interior.Pattern == model::xlPatternSolid) {
    out.attribute("ss:Color", std::string_view(fore));
    out.attribute("ss:Pattern", "Solid");
  } else {
    out.attribute("ss:Color", std::string_view(ColorText(interior.ColorIndex)));
    optionalAttribute(out, "ss:Pattern", wordOf(kPattern, interior.Pattern));
    out.attribute("ss:PatternColor", std::string_view(fore));
  }
  out.endElement();
}

void writeNumberFormat(XmlWriter& out, const CXFormat& format, const model::CNumberFormats& numberFormats) {
  if (format.NumberFormatIndex == 0) return;
  // An index under which the collection holds no format string is left out.
  const std::string& text = numberFormats.textAt(format.NumberFormatIndex);
  if (text.empty()) return;
  out.startElement("NumberFormat");
  modelTextAttribute(out, "ss:Format", text);
  out.endElement();
}

void writeProtection(XmlWriter& out, const CXFormat& format) {
  constexpr std::uint8_t kLocked = 1, kFormulaHidden = 2;
  if (format.CellProtection < 2) return;
  out.startElement("Protection");
  if (format.CellProtection & kFormulaHidden) out.attribute("x:HideFormula", "1");
  if (!(format.CellProtection & kLocked)) out.attribute("ss:Protected", "0");
  out.endElement();
}

}  // namespace

void writeStyles(XmlWriter& out, const CWorkbook& workbook) {
  out.startElement("Styles");
  writeDefaultStyle(out, workbook.XFonts);
  for (std::size_t i = kFirstOwnStyle; i < workbook.CellFormats.size(); ++i) {
    const CXFormat& format = workbook.CellFormats.at(i);
    out.startElement("Style");
    out.attribute("ss:ID", std::string_view(StyleId(i)));
    writeAlignment(out, format);
    writeBorders(out, format);
    writeFont(out, format, workbook.XFonts);
    writeInterior(out, format);
    writeNumberFormat(out, format, workbook.NumberFormats);
    writeProtection(out, format);
    out.endElement();
  }
  out.endElement();
}

}  // namespace qvorn::xml
