#include "xlsx/formula_spelling.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/text/codepage.h"
#include "xlsx/ooxml_text.h"
#include "xlsx/sheet_names.h"

namespace qvorn::xlsx {

namespace {

// Functions that files of the binary format can only keep as "_xlfn." add-in names but
// that this format has among its own.
constexpr std::array<std::string_view, 12> kBuiltInLater = {
    "AVERAGEIF",  "AVERAGEIFS", "COUNTIFS",         "CUBEKPIMEMBER",   "CUBEMEMBER",   "CUBEMEMBERPROPERTY",
    "CUBERANKEDMEMBER", "CUBESET", "CUBESETCOUNT", "CUBEVALUE", "IFERROR", "SUMIFS"};

constexpr std::array<std::string_view, 8> kErrors = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                     "#NAME?", "#NUM!",   "#N/A",    "#GETTING_DATA"};

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), foldAscii);
  return out;
}

bool sameFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return foldAscii(x) == foldAscii(y);
         });
}

}  // namespace

bool isBuiltInLaterFunction(std::string_view name) {
  return std::any_of(kBuiltInLater.begin(), kBuiltInLater.end(), [&](std::string_view f) { return sameFolded(f, name); });
}

namespace {

// Characters of names, references, numbers and unquoted sheet names.
bool isWordChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '.' ||
         u == '\\' || u >= 0x80;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of a reference without a sheet at `at` ($A$1, A:B, 1:2: the first part of
// a range is enough), or 0.
std::size_t referenceAt(std::string_view text, std::size_t at) {
  if (at > 0 && (isWordChar(text[at - 1]) || std::string_view("!:$'").find(text[at - 1]) != std::string_view::npos)) {
    return 0;
  }
  auto part = [&](std::size_t i, bool letters) {
    if (i < text.size() && text[i] == '$') ++i;
    std::size_t start = i;
    while (i < text.size() && (letters ? isLetter(text[i]) : isDigit(text[i])) && i - start < 7) ++i;
    return i > start && (!letters || i - start <= 3) ? i : std::string_view::npos;
  };
  auto ends = [&](std::size_t i) { return i >= text.size() || (!isWordChar(text[i]) && text[i] != '(' && text[i] != '!'); };
  std::size_t letters = part(at, true);
  if (letters != std::string_view::npos) {
    std::size_t digits = part(letters, false);
    if (digits != std::string_view::npos && ends(digits)) return digits - at;
    if (letters < text.size() && text[letters] == ':') {
      std::size_t second = part(letters + 1, true);
      if (second != std::string_view::npos && ends(second)) return letters - at;
    }
    return 0;
  }
  std::size_t digits = part(at, false);
  if (digits != std::string_view::npos && digits < text.size() && text[digits] == ':') {
    std::size_t second = part(digits + 1, false);
    if (second != std::string_view::npos && ends(second)) return digits - at;
  }
  return 0;
}

std::string quotedPrefix(std::string_view names) {
  std::string out = "'";
  for (char c : names) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'!";
}

std::string prefixOf(std::string_view name) {
  // Unquoted only when the name cannot read as anything else: a word that is no reference.
  bool quote = name.empty() || isDigit(name.front()) || name.front() == '.' ||
               referenceAt(std::string(name) + " ", 0) == name.size();
  for (char c : name) quote = quote || !isWordChar(c) || c == '\\';
  return quote ? quotedPrefix(name) : std::string(name) + "!";
}


}  // namespace

FormulaSpelling::FormulaSpelling(const CWorkbook& workbook) : links_(externalLinksOf(workbook)) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) names.push_back(workbook.Worksheets.at(i).Name);
  addSheets(names);
}

FormulaSpelling::FormulaSpelling(std::vector<std::string> sheetNames, std::vector<ExternalLink> links)
    : links_(std::move(links)) {
  addSheets(sheetNames);
}

void FormulaSpelling::addSheets(const std::vector<std::string>& names) {
  std::vector<std::string> written = packageSheetNames(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The name the package gives the sheet, in the model's code page; empty when it is
    // the sheet's own.
    std::string renamed = text::utf8ToAnsi(written[i]);
    if (renamed == names[i]) renamed.clear();
    folded_.push_back(folded(names[i]));
    prefixes_.push_back(prefixOf(renamed.empty() ? names[i] : renamed));
    renamed_.push_back(std::move(renamed));
  }
}

std::optional<std::string> FormulaSpelling::renamedPrefix(std::string_view prefix) const {
  std::size_t colon = sheetRangeColon(prefix);
  bool renamed = false;
  auto packageName = [&](std::string_view name) {
    for (std::size_t i = 0; i < folded_.size(); ++i) {
      if (!sameFolded(folded_[i], name)) continue;
      if (renamed_[i].empty()) return std::string(name);
      renamed = true;
      return renamed_[i];
    }
    return std::string(name);
  };
  std::string first = packageName(prefix.substr(0, colon));
  std::string last = colon != std::string_view::npos ? packageName(prefix.substr(colon + 1)) : std::string();
  if (!renamed) return std::nullopt;
  // Quotes only where a name needs them: readers take First:Last! more widely than 'First:Last'!.
  bool plain = prefixOf(first).front() != '\'' && (last.empty() || prefixOf(last).front() != '\'');
  std::string names = last.empty() ? first : first + ":" + last;
  if (plain) return names + "!";
  return quotedPrefix(names);
}

std::size_t FormulaSpelling::sheetRangeColon(std::string_view prefix) const {
  // A sheet of the model may hold a colon (the package renames it): the whole prefix
  // naming a sheet is that sheet.
  std::size_t colon = prefix.find(':');
  if (colon == std::string_view::npos) return colon;
  bool whole = std::any_of(folded_.begin(), folded_.end(), [&](const std::string& f) { return sameFolded(f, prefix); });
  return whole ? std::string_view::npos : colon;
}

bool FormulaSpelling::namesSheets(std::string_view prefix) const {
  // "First:Last" for a 3-D reference.
  std::size_t colon = sheetRangeColon(prefix);
  std::string_view first = prefix.substr(0, colon);
  std::string_view last = colon == std::string_view::npos ? first : prefix.substr(colon + 1);
  auto known = [&](std::string_view name) {
    return std::any_of(folded_.begin(), folded_.end(), [&](const std::string& f) { return sameFolded(f, name); });
  };
  return !first.empty() && !last.empty() && known(first) && known(last);
}

// "dir\[Book.xls]First:Last" (or a book alone, for its names) as "[N]First:Last!", in
// quotes when it came in them, when the book has a link and the sheets are among its own.
std::optional<std::string> FormulaSpelling::externalPrefix(std::string_view prefix, bool quoted) const {
  std::size_t open = prefix.find('[');
  std::size_t close = open == std::string_view::npos ? open : prefix.find(']', open);
  if (open != std::string_view::npos && close == std::string_view::npos) return std::nullopt;
  std::string path = open == std::string_view::npos
                         ? std::string(prefix)
                         : std::string(prefix.substr(0, open)) + std::string(prefix.substr(open + 1, close - open - 1));
  std::optional<std::size_t> number = externalLinkNumber(links_, path);
  if (!number) return std::nullopt;
  std::string book = "[" + std::to_string(*number) + "]";
  if (open == std::string_view::npos) return book + "!";
  std::string_view sheets = prefix.substr(close + 1);
  std::size_t colon = sheets.find(':');
  std::string_view first = sheets.substr(0, colon);
  std::string_view last = colon == std::string_view::npos ? first : sheets.substr(colon + 1);
  const std::vector<std::string>& known = links_[*number - 1].sheets;
  auto listed = [&](std::string_view name) {
    return std::any_of(known.begin(), known.end(), [&](const std::string& k) { return sameFolded(k, name); });
  };
  if (first.empty() || last.empty() || !listed(first) || !listed(last)) return std::nullopt;
  if (!quoted) return book + std::string(sheets) + "!";
  return quotedPrefix(book + std::string(sheets));  // the book's "[N]" holds no quote
}

std::string FormulaSpelling::location(std::string_view subAddress) const {
  std::optional<std::string> spelled = spell("=" + std::string(subAddress));
  return spelled ? std::move(*spelled) : std::string(subAddress);
}

std::optional<std::string> FormulaSpelling::spell(std::string_view decoded, std::optional<std::size_t> sheet) const {
  if (decoded.size() < 2 || decoded.front() != '=') return std::nullopt;
  const std::string* prefix = sheet && *sheet < prefixes_.size() ? &prefixes_[*sheet] : nullptr;
  std::string_view text = decoded.substr(1);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '"') {  // a string constant, "" for a quote inside
      std::size_t j = i + 1;
      while (j < n && !(text[j] == '"' && (j + 1 >= n || text[j + 1] != '"'))) j += text[j] == '"' ? 2 : 1;
      if (j >= n) return std::nullopt;
      out.append(text.substr(i, j + 1 - i));
      i = j + 1;
      continue;
    }
    if (c == '\'') {  // a quoted sheet prefix, '' for a quote inside
      std::string name;
      std::size_t j = i + 1;
      while (j < n) {
        if (text[j] == '\'') {
          if (j + 1 < n && text[j + 1] == '\'') {
            name += '\'';
            j += 2;
            continue;
          }
          break;
        }
        name += text[j++];
      }
      if (j + 1 >= n || text[j + 1] != '!') return std::nullopt;
      if (name.find('[') != std::string::npos || !namesSheets(name)) {
        std::optional<std::string> external = externalPrefix(name, true);
        if (!external) return std::nullopt;
        out += *external;
        i = j + 2;
        continue;
      }
      std::optional<std::string> renamed = renamedPrefix(name);
      out.append(renamed ? std::string_view(*renamed) : text.substr(i, j + 2 - i));
      i = j + 2;
      continue;
    }
    if (c == '[') {  // [Book]Sheet!: another file
      std::size_t j = text.find(']', i);
      if (j == std::string_view::npos) return std::nullopt;
      ++j;
      while (j < n && (isWordChar(text[j]) || text[j] == ':')) ++j;
      if (j >= n || text[j] != '!') return std::nullopt;
      std::optional<std::string> external = externalPrefix(text.substr(i, j - i), false);
      if (!external) return std::nullopt;
      out += *external;
      i = j + 1;
      continue;
    }
    if (c == '#') {
      auto error = std::find_if(kErrors.begin(), kErrors.end(),
                                [&](std::string_view e) { return sameFolded(text.substr(i, e.size()), e); });
      std::size_t length = error != kErrors.end() ? error->size() : 1;
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    if (std::size_t length = prefix != nullptr ? referenceAt(text, i) : 0; length != 0) {
      out += *prefix;
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    if (isWordChar(c)) {
      std::size_t j = i;
      while (j < n && (isWordChar(text[j]) || text[j] == ':')) ++j;
      std::string_view word = text.substr(i, j - i);
      if (j < n && text[j] == '!') {
        if (namesSheets(word)) {
          std::optional<std::string> renamed = renamedPrefix(word);
          out.append(renamed ? *renamed : std::string(word) + "!");
        } else if (std::optional<std::string> external = externalPrefix(word, false)) {
          out += *external;  // Book.xls!Name
        } else {
          return std::nullopt;
        }
        i = j + 1;
        continue;
      }
      if (j < n && text[j] == '(' && word.size() > 6 && sameFolded(word.substr(0, 6), "_xlfn.")) {
        std::string_view bare = word.substr(6);
        if (isBuiltInLaterFunction(bare)) word = bare;
      }
      out.append(word);
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace qvorn::xlsx
