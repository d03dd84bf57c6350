/*
 * Writes plain RGB numbers as DrawingML solid fills.
 */
#include "xlsx/drawingml_fill.h"

namespace qvorn::xlsx {

std::string hexColor(std::uint32_t rgb) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(6, '0');
  // Fills from the right, four bits a digit, so leading zeros stay: 0xFF gives "0000FF". Bits
  // above 24 are dropped.
  for (int i = 5; i >= 0; --i, rgb >>= 4) text[static_cast<std::size_t>(i)] = kDigits[rgb & 0xF];
  return text;
}

void solidFill(xmldom::XmlWriter& out, std::uint32_t rgb) {
  out.startElement("a:solidFill");
  out.startElement("a:srgbClr");
  out.attribute("val", std::string_view(hexColor(rgb)));
  out.endElement();
  out.endElement();
}

}  // namespace qvorn::xlsx
