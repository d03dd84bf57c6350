#pragma once

// Attribute values several parts read alike: colours and the properties of a font
// (<font> children in styles, <rPr> children in a run), and password verifiers.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/extended_color.h"
#include "model/xfont.h"
#include "xlsx/read_package.h"

namespace qvorn::xlsx {

// An rgb attribute (AARRGGBB or RRGGBB) as the model's colour reference, 0xBBGGRR.
std::optional<std::int32_t> rgbColorOf(std::string_view rgb);
// The colour with a tint applied (-1 darkest to 1 lightest, on its luminance).
std::int32_t tintedColor(std::int32_t rgb, double tint);

// A <color>-like element's colour index: RGB and theme colours (with their tint) as the
// nearest palette entry; nothing for an automatic colour.
std::optional<std::int32_t> colorIndexOf(const Attributes& a, const ThemeColors& theme = kDefaultThemeColors);
// A <color>-like element's colour as given: automatic, indexed, ARGB or theme, with its tint.
model::CExtendedColor extendedColorOf(const Attributes& a);
// The 16-bit password verifier a protection element gives in hex; 0 when none or not one.
std::int32_t passwordVerifier(std::string_view hex);
// One child element of <font> or <rPr> applied to `font`; other elements change nothing.
void applyFontProperty(model::CXFont& font, std::string_view name, const Attributes& a,
                       const ThemeColors& theme = kDefaultThemeColors);
// The colour a fill or border element gives beside its palette index: an RGB or theme one.
model::CExtendedColor exactColorOf(const Attributes& a);

}  // namespace qvorn::xlsx
