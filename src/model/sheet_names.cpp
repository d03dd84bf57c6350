#include "model/sheet_names.h"

#include <set>
#include <string_view>

#include "platform/text/codepage.h"

namespace qvorn::model {

namespace {

constexpr std::u16string_view kForbidden = u"[]:*?/\\";
constexpr std::u16string_view kReserved = u"history";

// Letters folded as Excel compares names: ASCII, Latin-1, Greek and Cyrillic capitals.
char16_t foldLetter(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) ||
      (c >= 0x410 && c <= 0x42F)) {
    return static_cast<char16_t>(c + 32);
  }
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  return c;
}

std::u16string folded(std::u16string name) {
  for (char16_t& c : name) c = foldLetter(c);
  return name;
}

void cutTo(std::u16string& name, std::size_t units) {
  if (name.size() <= units) return;
  std::size_t cut = units;
  if (cut > 0 && name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF) --cut;  // keep a pair whole
  name.resize(cut);
}

// The name with what the format cannot hold mended, before uniqueness is looked at.
std::u16string mended(std::u16string name, std::size_t position, SheetNameRules rules) {
  if (rules.excelCharacters) {
    for (char16_t& c : name) {
      if (kForbidden.find(c) != std::u16string_view::npos) c = u'_';
    }
  }
  cutTo(name, kMaxSheetName);
  if (!rules.excelCharacters) return name;
  if (!name.empty() && name.front() == u'\'') name.front() = u'_';
  if (!name.empty() && name.back() == u'\'') name.back() = u'_';
  if (name.empty()) name = text::utf8ToUtf16("Sheet" + std::to_string(position + 1));
  return name;
}

bool reserved(const std::u16string& foldedName, SheetNameRules rules) {
  return rules.excelCharacters && foldedName == kReserved;
}

}  // namespace

std::vector<std::u16string> writtenSheetNames(const std::vector<std::string>& ansiNames, SheetNameRules rules) {
  const std::size_t n = ansiNames.size();
  std::vector<std::u16string> names(n);
  std::vector<bool> settled(n, false);
  std::set<std::u16string> taken;
  for (std::size_t i = 0; i < n; ++i) {
    std::u16string own = text::ansiToUtf16(ansiNames[i]);
    names[i] = mended(own, i, rules);
    // Names that need no change first: they keep their own.
    if (names[i] == own && !reserved(folded(own), rules)) settled[i] = taken.insert(folded(own)).second;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (settled[i]) continue;
    if (!reserved(folded(names[i]), rules) && taken.insert(folded(names[i])).second) continue;
    // Each number gives a name no other number gives, and at most n are taken.
    for (std::size_t k = 2;; ++k) {
      std::u16string suffix = text::utf8ToUtf16(" (" + std::to_string(k) + ")");
      std::u16string base = names[i];
      cutTo(base, kMaxSheetName - suffix.size());
      if (taken.insert(folded(base + suffix)).second) {
        names[i] = base + suffix;
        break;
      }
    }
  }
  return names;
}

std::vector<std::u16string> writtenSheetNames(const CWorkbook& workbook, SheetNameRules rules) {
  std::vector<std::string> names;
  names.reserve(workbook.Worksheets.size());
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) names.push_back(workbook.Worksheets.at(i).Name);
  return writtenSheetNames(names, rules);
}

}  // namespace qvorn::model
