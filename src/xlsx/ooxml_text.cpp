#include "xlsx/ooxml_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/text/codepage.h"

namespace qvorn::xlsx {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether `text` at `i` starts a literal of the escape's shape: _x, four hex digits, _.
bool looksEscaped(std::string_view text, std::size_t i) {
  if (i + 7 > text.size() || text[i] != '_' || (text[i + 1] != 'x' && text[i + 1] != 'X') || text[i + 6] != '_') {
    return false;
  }
  for (std::size_t k = 2; k < 6; ++k) {
    if (!isHex(text[i + k])) return false;
  }
  return true;
}

void appendEscape(std::string& out, std::uint32_t c) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "_x%04X_", static_cast<unsigned>(c));
  out.append(escape, 7);
}

bool needsEscape(unsigned char b) { return b < 0x20 && b != '\t' && b != '\n' && b != '\r'; }

}  // namespace

std::string_view ooxmlText(std::string_view ansi, std::string& storage) {
  std::string converted;
  std::string_view utf8 = text::ansiAsUtf8(ansi, converted);
  std::string_view escaped = escapeOoxml(utf8, storage);
  if (escaped.data() == utf8.data() && !converted.empty()) {
    storage = std::move(converted);
    return storage;
  }
  return escaped;
}

std::string_view escapeOoxml(std::string_view utf8, std::string& storage) {
  bool plain = true;
  for (std::size_t i = 0; i < utf8.size() && plain; ++i) {
    auto b = static_cast<unsigned char>(utf8[i]);
    plain = !needsEscape(b) && b != '_' && b != 0xEF;  // 0xEF leads U+FFFE and U+FFFF
  }
  if (plain) return utf8;
  std::string out;
  out.reserve(utf8.size() + 16);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (needsEscape(b)) {
      appendEscape(out, b);
    } else if (b == '_' && looksEscaped(utf8, i)) {
      out.append("_x005F_");
    } else if (b == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(utf8[i + 2]) == 0xBE || static_cast<unsigned char>(utf8[i + 2]) == 0xBF)) {
      appendEscape(out, static_cast<unsigned char>(utf8[i + 2]) == 0xBE ? 0xFFFE : 0xFFFF);
      i += 2;
    } else {
      out += static_cast<char>(b);
    }
  }
  storage = std::move(out);
  return storage;
}

std::size_t utf16Length(std::string_view ansi) {
  std::string converted;
  std::string_view utf8 = text::ansiAsUtf8(ansi, converted);
  std::size_t units = 0;
  for (char c : utf8) {
    auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;  // lead bytes; four-byte forms are pairs
  }
  return units;
}

}  // namespace qvorn::xlsx
