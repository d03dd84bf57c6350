#include "platform/xmldom/xml_escape.h"

#include <array>
#include <cstdint>

namespace qvorn::xmldom {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// What an ASCII character becomes: empty when it is written as it is.
using AsciiTable = std::array<std::string_view, 128>;

constexpr AsciiTable makeTable(XmlContext where) {
  AsciiTable table{};
  for (int c = 0; c < 0x20; ++c) table[c] = kReplacement;
  table['\t'] = where == XmlContext::Attribute ? "&#9;" : "";
  table['\n'] = where == XmlContext::Attribute ? "&#10;" : "";
  table['\r'] = "&#13;";
  table['&'] = "&amp;";
  table['<'] = "&lt;";
  table['>'] = "&gt;";
  if (where == XmlContext::Attribute) table['"'] = "&quot;";
  return table;
}

constexpr AsciiTable kTextTable = makeTable(XmlContext::Text);
constexpr AsciiTable kAttributeTable = makeTable(XmlContext::Attribute);

const AsciiTable& tableFor(XmlContext where) {
  return where == XmlContext::Attribute ? kAttributeTable : kTextTable;
}

bool allowedInXml(char32_t c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
}

// The length of the well-formed UTF-8 sequence at the start of `s` (a lead byte of 0x80
// or more), or 0 when it is not one (then each of its bytes stands for one bad
// character); `c` receives the code point.
std::size_t decodeUtf8(std::string_view s, char32_t& c) {
  auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t length;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, min = 0x80, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, min = 0x800, c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, min = 0x10000, c = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  bool wellFormed = c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
  return wellFormed ? length : 0;
}

}  // namespace

void appendEscaped(std::string& out, std::u16string_view text, XmlContext where) {
  const AsciiTable& table = tableFor(where);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit < 0x80) {
      std::string_view escape = table[unit];
      if (escape.empty()) {
        out += static_cast<char>(unit);
      } else {
        out.append(escape);
      }
      continue;
    }
    char32_t c = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
      ++i;
    }
    if (allowedInXml(c)) {
      appendUtf8(out, c);
    } else {
      out.append(kReplacement);
    }
  }
}

void appendEscaped(std::string& out, std::string_view utf8, XmlContext where) {
  const AsciiTable& table = tableFor(where);
  std::size_t i = 0;
  while (i < utf8.size()) {
    // A run written as it is.
    std::size_t run = i;
    while (run < utf8.size()) {
      auto byte = static_cast<unsigned char>(utf8[run]);
      if (byte >= 0x80 || !table[byte].empty()) break;
      ++run;
    }
    out.append(utf8.substr(i, run - i));
    i = run;
    if (i == utf8.size()) break;
    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out.append(table[byte]);
      ++i;
      continue;
    }
    char32_t c = 0;
    std::size_t length = decodeUtf8(utf8.substr(i), c);
    if (length != 0 && allowedInXml(c)) {
      out.append(utf8.substr(i, length));
      i += length;
    } else {
      out.append(kReplacement);
      i += length != 0 ? length : 1;
    }
  }
}

}  // namespace qvorn::xmldom
