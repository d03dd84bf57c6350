#pragma once

// White space as file names and sheet names are trimmed of it: space, tab, carriage
// return, line feed, vertical tab and form feed.

#include <string>
#include <string_view>

namespace qvorn::text {

inline bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

inline std::string trimWhiteSpace(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && isWhiteSpace(text[begin])) ++begin;
  while (end > begin && isWhiteSpace(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace qvorn::text
