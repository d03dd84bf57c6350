// The _xHHHH_ escapes of package text, decoded (ooxml_text.h).

#include <string>

#include "platform/text/codepage.h"
#include "xlsx/ooxml_text.h"

namespace qvorn::xlsx {

namespace {

int hexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The unit of an escape at `at` ("_x" four hex digits "_"), or -1.
int escapeAt(std::string_view text, std::size_t at) {
  // The caller keeps `at` below the text's size, so the subtraction cannot wrap. Only a lower-case
  // x is taken.
  if (text.size() - at < 7 || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return -1;
  int value = 0;
  for (std::size_t i = 2; i < 6; ++i) {
    int digit = hexDigit(text[at + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

std::string unescapeOoxml(std::string_view utf8) {
  std::size_t first = utf8.find("_x");
  if (first == std::string_view::npos) return std::string(utf8);
  std::string out(utf8.substr(0, first));
  // Adjacent escapes gather here before conversion, because surrogate halves make a character only
  // together: _xD83D__xDE00_ is one emoji.
  std::u16string units;
  auto flushUnits = [&] {
    if (units.empty()) return;
    out += text::utf16ToUtf8(units);
    units.clear();
  };
  std::size_t at = first;
  while (at < utf8.size()) {
    int unit = utf8[at] == '_' ? escapeAt(utf8, at) : -1;
    if (unit >= 0) {
      units += static_cast<char16_t>(unit);
      // Skipping the closing underscore too keeps it from opening another escape: _x005F_x0041_
      // gives _x0041_, not "_A".
      at += 7;
      continue;
    }
    // Units still waiting must go out before this byte, or the text would change order.
    flushUnits();
    out += utf8[at++];
  }
  flushUnits();
  return out;
}

}  // namespace qvorn::xlsx
