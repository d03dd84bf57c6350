#pragma once

// A colour as Excel 2007 and later give it beside the palette: automatic, a palette index,
// an exact ARGB value, or a theme colour, each with a tint (-1 darkest to 1 lightest).

#include <compare>
#include <cstdint>
#include <string>

namespace qvorn::model {

struct CExtendedColor {
  enum Kind : std::uint8_t { kNone, kAuto, kIndexed, kRgb, kTheme };
  std::uint8_t kind = kNone;
  std::uint32_t value = 0;  // kIndexed: the palette index; kRgb: 0xAARRGGBB; kTheme: the theme's colour index
  double tint = 0;

  bool present() const { return kind != kNone; }
  friend auto operator<=>(const CExtendedColor&, const CExtendedColor&) = default;
};

// "auto", "indexed 10", "rgb FF638EC6" or "theme 4", with " tint -0.25" where tinted; empty for none.
std::string colorText(const CExtendedColor& color);

}  // namespace qvorn::model
