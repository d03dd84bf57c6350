#include "model/worksheet_selection.h"

#include <algorithm>

namespace qvorn::model {

namespace {

constexpr std::int32_t kRows = 65536;
constexpr std::int32_t kColumns = 256;

void appendCell(std::string& out, std::int32_t row, std::int32_t column) {
  std::string letters;
  for (std::int64_t c = static_cast<std::int64_t>(column) + 1; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  out += letters;
  out += std::to_string(static_cast<std::int64_t>(row) + 1);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One cell reference, "B3" or "$B$3"; the whole text must be the reference.
bool parseCell(std::string_view s, std::int32_t& row, std::int32_t& column) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '$') ++i;
  std::int64_t col = 0;
  std::size_t letters = 0;
  for (; i < s.size() && letters < 4; ++i, ++letters) {
    char ch = s[i];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') break;
    col = col * 26 + (ch - 'A' + 1);
  }
  if (letters == 0 || col > kColumns) return false;
  if (i < s.size() && s[i] == '$') ++i;
  std::int64_t r = 0;
  std::size_t digits = 0;
  for (; i < s.size() && digits < 7; ++i, ++digits) {
    if (s[i] < '0' || s[i] > '9') return false;
    r = r * 10 + (s[i] - '0');
  }
  if (digits == 0 || i != s.size() || r < 1 || r > kRows) return false;
  row = static_cast<std::int32_t>(r - 1);
  column = static_cast<std::int32_t>(col - 1);
  return true;
}

}  // namespace

std::string selectionText(const std::vector<CSelectionRange>& ranges) {
  std::string out;
  for (const CSelectionRange& range : ranges) {
    if (!out.empty()) out += ',';
    appendCell(out, range.FirstRow, range.FirstColumn);
    if (range.FirstRow != range.LastRow || range.FirstColumn != range.LastColumn) {
      out += ':';
      appendCell(out, range.LastRow, range.LastColumn);
    }
  }
  return out;
}

std::optional<std::vector<CSelectionRange>> parseSelectionText(std::string_view text) {
  std::vector<CSelectionRange> ranges;
  if (trim(text).empty()) return std::nullopt;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view part = trim(text.substr(0, comma));
    std::size_t colon = part.find(':');
    CSelectionRange range;
    if (!parseCell(trim(part.substr(0, colon)), range.FirstRow, range.FirstColumn)) return std::nullopt;
    range.LastRow = range.FirstRow;
    range.LastColumn = range.FirstColumn;
    if (colon != std::string_view::npos &&
        !parseCell(trim(part.substr(colon + 1)), range.LastRow, range.LastColumn)) {
      return std::nullopt;
    }
    if (range.LastRow < range.FirstRow) std::swap(range.FirstRow, range.LastRow);
    if (range.LastColumn < range.FirstColumn) std::swap(range.FirstColumn, range.LastColumn);
    ranges.push_back(range);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return ranges;
}

}  // namespace qvorn::model
