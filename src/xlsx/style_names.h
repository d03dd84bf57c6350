#pragma once

// The names styles.xml gives the model's numbered style values, shared by the styles
// writer and reader: fill patterns (the model's Pattern numbering), border line styles
// (LineStyle), and horizontal and vertical alignments.

#include <string_view>

namespace qvorn::xlsx {

inline constexpr std::string_view kPatterns[] = {"none",         "solid",        "mediumGray",    "darkGray",
                                                 "lightGray",    "darkHorizontal", "darkVertical", "darkDown",
                                                 "darkUp",       "darkGrid",     "darkTrellis",   "lightHorizontal",
                                                 "lightVertical", "lightDown",   "lightUp",       "lightGrid",
                                                 "lightTrellis", "gray125",      "gray0625"};
inline constexpr std::string_view kLineStyles[] = {"none",   "thin",         "medium",     "dashed",          "dotted",
                                                   "thick",  "double",       "hair",       "mediumDashed",    "dashDot",
                                                   "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
inline constexpr std::string_view kHorizontal[] = {"general", "left",    "center",           "right",
                                                   "fill",    "justify", "centerContinuous", "distributed"};
inline constexpr std::string_view kVertical[] = {"top", "center", "bottom", "justify", "distributed"};

// The position of `name` in one of the tables, or `fallback`.
template <std::size_t N>
std::size_t styleValueOf(const std::string_view (&names)[N], std::string_view name, std::size_t fallback) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return i;
  }
  return fallback;
}

}  // namespace qvorn::xlsx
