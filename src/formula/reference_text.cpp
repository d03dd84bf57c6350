#include "formula/reference_text.h"

#include <charconv>

namespace qvorn::formula {

namespace {

// The parts are appended in place: formula texts are made by the hundred thousand, and
// a string per part would cost more than the decoding.
void appendNumber(std::string& out, std::int64_t value) {
  char buffer[24];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

void appendPart(std::string& out, char letter, bool relative, std::int32_t offset, std::uint32_t absolute) {
  out += letter;
  if (relative) {
    if (offset != 0) {
      out += '[';
      appendNumber(out, offset);
      out += ']';
    }
  } else {
    appendNumber(out, std::int64_t{absolute} + 1);
  }
}

void appendRow(std::string& out, const CellAddress& c, ReferenceStyle style) {
  if (style == ReferenceStyle::R1C1) return appendPart(out, 'R', c.rowRelative, c.rowOffset, c.row);
  if (!c.rowRelative) out += '$';
  appendNumber(out, std::int64_t{c.row} + 1);
}

void appendColumnLetters(std::string& out, std::uint32_t col) {
  char letters[8];
  std::size_t n = 0;
  for (std::uint32_t v = col + 1; v > 0 && n < sizeof letters; v = (v - 1) / 26) {
    letters[n++] = static_cast<char>('A' + (v - 1) % 26);
  }
  while (n > 0) out += letters[--n];
}

void appendCol(std::string& out, const CellAddress& c, ReferenceStyle style) {
  if (style == ReferenceStyle::R1C1) return appendPart(out, 'C', c.colRelative, c.colOffset, c.col);
  if (!c.colRelative) out += '$';
  appendColumnLetters(out, c.col);
}

std::string rowText(const CellAddress& c, ReferenceStyle style) {
  std::string out;
  appendRow(out, c, style);
  return out;
}

std::string colText(const CellAddress& c, ReferenceStyle style) {
  std::string out;
  appendCol(out, c, style);
  return out;
}

bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Whether the name could be read as a cell reference ("A1", "IV65536") or an R1C1 part.
bool looksLikeReference(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size() && isLetter(static_cast<unsigned char>(name[i]))) ++i;
  if (i == 0 || i > 3 || i == name.size()) {
    // "R", "C", "RC" alone are R1C1 references too.
    return name == "R" || name == "C" || name == "r" || name == "c" || name == "RC" || name == "rc";
  }
  std::size_t digits = i;
  while (digits < name.size() && isDigit(static_cast<unsigned char>(name[digits]))) ++digits;
  if (digits == name.size()) return true;
  // R1C1: R, digits, C, digits
  if ((name[0] == 'R' || name[0] == 'r')) {
    std::size_t j = 1;
    while (j < name.size() && isDigit(static_cast<unsigned char>(name[j]))) ++j;
    if (j < name.size() && (name[j] == 'C' || name[j] == 'c')) {
      ++j;
      while (j < name.size() && isDigit(static_cast<unsigned char>(name[j]))) ++j;
      return j == name.size();
    }
  }
  return false;
}

}  // namespace

std::string columnLetters(std::uint32_t col) {
  std::string out;
  appendColumnLetters(out, col);
  return out;
}

void appendCellText(std::string& out, const CellAddress& cell, ReferenceStyle style) {
  if (style == ReferenceStyle::R1C1) {
    appendRow(out, cell, style);
    appendCol(out, cell, style);
  } else {
    appendCol(out, cell, style);
    appendRow(out, cell, style);
  }
}

std::string cellText(const CellAddress& cell, ReferenceStyle style) {
  std::string out;
  appendCellText(out, cell, style);
  return out;
}

std::string areaText(const CellAddress& first, const CellAddress& last, ReferenceStyle style, std::uint32_t lastRow,
                     std::uint32_t lastCol) {
  bool wholeColumns = first.row == 0 && last.row == lastRow;
  bool wholeRows = first.col == 0 && last.col == lastCol;
  if (wholeColumns && !wholeRows) {
    std::string a = colText(first, style), b = colText(last, style);
    return style == ReferenceStyle::R1C1 && a == b ? a : a + ":" + b;
  }
  if (wholeRows && !wholeColumns) {
    std::string a = rowText(first, style), b = rowText(last, style);
    return style == ReferenceStyle::R1C1 && a == b ? a : a + ":" + b;
  }
  std::string out;
  appendCellText(out, first, style);
  out += ':';
  appendCellText(out, last, style);
  return out;
}

bool sheetNeedsQuotes(std::string_view name) {
  if (name.empty()) return true;
  auto first = static_cast<unsigned char>(name[0]);
  if (!(isLetter(first) || first == '_' || first >= 0x80)) return true;
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (!(isLetter(c) || isDigit(c) || c == '_' || c == '.' || c >= 0x80)) return true;
  }
  // "VIS0.6": the part before a period reads as a cell, so the whole is quoted as
  // LibreOffice and Excel do.
  std::size_t period = name.find('.');
  return looksLikeReference(name) || (period != std::string_view::npos && looksLikeReference(name.substr(0, period)));
}

std::string sheetPrefix(std::string_view book, std::string_view first, std::string_view last) {
  std::string bare;
  bool quote = sheetNeedsQuotes(first) || (!last.empty() && sheetNeedsQuotes(last));
  std::string directory;
  std::string file;
  if (!book.empty()) {
    file = decodedFileName(book, &directory);
    if (!directory.empty()) quote = true;
    for (char c : file) {
      if (c == ' ' || c == '-' || c == '\'' || c == '(' || c == ')' || c == '&' || c == ',' || c == ';') quote = true;
    }
    bare = directory + "[" + file + "]";
  }
  bare += first;
  if (!last.empty()) {
    bare += ":";
    bare += last;
  }
  if (!quote) {
    bare += '!';
    return bare;
  }
  return quotedText(bare) + "!";
}

std::string quotedText(std::string_view bare) {
  std::string out;
  out.reserve(bare.size() + 4);
  out += '\'';
  for (std::size_t at = 0;;) {
    std::size_t q = bare.find('\'', at);
    out.append(bare, at, q == std::string::npos ? std::string::npos : q + 1 - at);
    if (q == std::string::npos) break;
    out += '\'';  // a quote inside is doubled
    at = q + 1;
  }
  out += '\'';
  return out;
}

std::string decodedFileName(std::string_view encoded, std::string* directory) {
  std::string path;
  if (!encoded.empty() && encoded[0] == '\x01') {
    std::size_t i = 1;
    while (i < encoded.size()) {
      char c = encoded[i++];
      switch (c) {
        case '\x01':  // a volume letter follows ("@" for a network share)
          if (i < encoded.size()) {
            char volume = encoded[i++];
            path += volume == '@' ? std::string("\\\\") : std::string(1, volume) + ":\\";
          }
          break;
        case '\x02': path += "\\"; break;    // the root of the current volume
        case '\x03': path += "\\"; break;    // between directories
        case '\x04': path += "..\\"; break;  // the parent directory
        case '\x05':                          // a long volume name: its length, then the name
          if (i < encoded.size()) {
            auto n = static_cast<unsigned char>(encoded[i++]);
            path += "\\\\" + std::string(encoded.substr(i, n)) + "\\";
            i += n;
          }
          break;
        case '\x06': case '\x07': case '\x08': break;  // the start-up and library folders
        default: path += c; break;
      }
    }
  } else {
    path = std::string(encoded);
  }
  std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) {
    if (directory) directory->clear();
    return path;
  }
  if (directory) *directory = path.substr(0, slash + 1);
  return path.substr(slash + 1);
}

}  // namespace qvorn::formula
