#pragma once

// Values written in several parts of the document: colours, style identifiers and the
// model's text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xmldom/xml_writer.h"

namespace qvorn::xml {

// "#RRGGBB" in upper-case hexadecimal from a COLORREF value (red in the low byte).
std::string colorTextOfRgb(std::int32_t rgb);
// The colour of a colour index; an index that names no palette colour gives #FFFFFF.
std::string ColorText(std::int32_t colorIndex);

// The style of cell format `index`: "s21". Formats 0 to 20 share the style "Default".
// Held in place, as it is written for every formatted cell.
inline constexpr std::size_t kFirstOwnStyle = 21;
class StyleIdText {
 public:
  explicit StyleIdText(std::size_t index);
  operator std::string_view() const noexcept { return {text_, length_}; }

 private:
  char text_[24];
  std::size_t length_;
};
inline StyleIdText StyleId(std::size_t index) { return StyleIdText(index); }

// Model text (ANSI code page) as an attribute or element text, converted to Unicode.
void modelTextAttribute(xmldom::XmlWriter& out, std::string_view name, std::string_view ansi);
void modelText(xmldom::XmlWriter& out, std::string_view ansi);

// A word from a table indexed by an enumeration value, or empty outside the table.
template <std::size_t N>
std::string_view wordOf(const std::string_view (&table)[N], std::int64_t value) {
  return value >= 0 && static_cast<std::size_t>(value) < N ? table[value] : std::string_view();
}

}  // namespace qvorn::xml
