#include "xml/xml_values.h"

#include <charconv>
#include <cstdio>

#include "model/palette.h"
#include "platform/text/codepage.h"

namespace qvorn::xml {

std::string colorTextOfRgb(std::int32_t rgb) {
  auto value = static_cast<std::uint32_t>(rgb);
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
  return text;
}

std::string ColorText(std::int32_t colorIndex) {
  return colorTextOfRgb(model::ColorFromIndex(colorIndex).value_or(0xFFFFFF));
}

StyleIdText::StyleIdText(std::size_t index) {
  text_[0] = 's';
  length_ = static_cast<std::size_t>(std::to_chars(text_ + 1, text_ + sizeof text_, index).ptr - text_);
}

void modelTextAttribute(xmldom::XmlWriter& out, std::string_view name, std::string_view ansi) {
  std::string storage;
  out.attribute(name, text::ansiAsUtf8(ansi, storage));
}

void modelText(xmldom::XmlWriter& out, std::string_view ansi) {
  std::string storage;
  out.text(text::ansiAsUtf8(ansi, storage));
}

}  // namespace qvorn::xml
