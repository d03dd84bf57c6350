/*
 * Turns the attribute text of colour, font and password elements into model values. Colours take
 * two routes: one applies the tint and reduces the result to the nearest palette index, the other
 * keeps the kind, value and tint as given. A font's colour element goes through both, so the font
 * holds an index and an exact colour side by side. Unusable input raises no error here; it gives
 * nothing, a default, or leaves the font's value as it was.
 */
#include "xlsx/read_style_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/palette.h"

namespace qvorn::xlsx {

std::optional<std::int32_t> rgbColorOf(std::string_view rgb) {
  if (rgb.size() != 8 && rgb.size() != 6) return std::nullopt;
  // Only the last six digits count, so the alpha pair of an eight-digit value is skipped without
  // being checked as alpha.
  std::string_view digits = rgb.substr(rgb.size() - 6);
  std::uint32_t value = 0;
  for (char ch : digits) {
    int d = (ch >= '0' && ch <= '9') ? ch - '0' : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10 : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    // "336699" builds 0x336699 here and is returned as 0x996633.
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  // RRGGBB to the model's colour reference, red in the low byte.
  return static_cast<std::int32_t>(((value >> 16) & 0xFF) | (value & 0xFF00) | ((value & 0xFF) << 16));
}

// Indexed by the number in a theme attribute. Entries have red in the low byte, so they can go to
// tintedColor unchanged.
const ThemeColors kDefaultThemeColors = {0xFFFFFF, 0x000000, 0xE1ECEE, 0x7D491F, 0xBD814F, 0x4D50C0,
                                         0x59BB9B, 0xA26480, 0xC6AC4B, 0x4696F7, 0xFF0000, 0x800080};

namespace {

// RGB to hue, luminance and saturation (each 0 to 1) and back, for tints.
struct Hls {
  double h, l, s;
};

Hls toHls(std::int32_t rgb) {
  double r = (rgb & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = ((rgb >> 16) & 0xFF) / 255.0;
  double high = std::max({r, g, b}), low = std::min({r, g, b});
  Hls out{0, (high + low) / 2, 0};
  double d = high - low;
  // A grey has no hue or saturation, and leaving here avoids dividing by a zero difference.
  if (d == 0) return out;
  out.s = out.l <= 0.5 ? d / (high + low) : d / (2 - high - low);
  // The strongest channel picks the part of the colour circle, counted in sixths; adding 6 when
  // green is below blue keeps the hue from going negative. Pure blue gives 4, which becomes 2/3.
  double h = high == r ? (g - b) / d + (g < b ? 6 : 0) : high == g ? (b - r) / d + 2 : (r - g) / d + 4;
  out.h = h / 6;
  return out;
}

// One channel's value at hue position t, between the low level p and the high level q. Callers
// shift the hue by a third either way, so t can leave 0 to 1 by less than one turn and a single
// wrap is enough.
double hueChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

std::int32_t fromHls(const Hls& c) {
  double r = c.l, g = c.l, b = c.l;
  // Without saturation all three channels simply equal the luminance.
  if (c.s != 0) {
    double q = c.l < 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s, p = 2 * c.l - q;
    r = hueChannel(p, q, c.h + 1.0 / 3);
    g = hueChannel(p, q, c.h);
    b = hueChannel(p, q, c.h - 1.0 / 3);
  }
  auto byte = [](double v) { return static_cast<std::int32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return byte(r) | byte(g) << 8 | byte(b) << 16;
}

}  // namespace

std::int32_t tintedColor(std::int32_t rgb, double tint) {
  // Returning before the conversion keeps an untinted colour exact, with no rounding on the way
  // through.
  if (tint == 0 || !std::isfinite(tint)) return rgb;
  Hls c = toHls(rgb);
  // A negative tint scales towards black and a positive one moves towards white: luminance 0.4
  // becomes 0.2 at -0.5 and 0.7 at 0.5.
  c.l = tint < 0 ? c.l * (1 + tint) : c.l * (1 - tint) + tint;
  return fromHls(c);
}

std::optional<std::int32_t> colorIndexOf(const Attributes& a, const ThemeColors& theme) {
  // An index takes precedence and ignores any tint; one out of range gives nothing, even if an RGB
  // or theme colour is also present.
  std::string_view indexed = a.get("indexed");
  if (!indexed.empty()) {
    std::int64_t index = integerAttribute(indexed, -1);
    if (index >= 0 && index <= model::ColorPalette::kSystemBackground) return static_cast<std::int32_t>(index);
    return std::nullopt;
  }
  double tint = numberAttribute(a.get("tint"), 0);
  if (auto rgb = rgbColorOf(a.get("rgb"))) return model::NearestColorIndex(tintedColor(*rgb, tint));
  std::int64_t themed = integerAttribute(a.get("theme"), -1);
  if (themed >= 0 && static_cast<std::size_t>(themed) < theme.size()) {
    return model::NearestColorIndex(tintedColor(theme[static_cast<std::size_t>(themed)], tint));
  }
  return std::nullopt;
}

model::CExtendedColor exactColorOf(const Attributes& a) {
  model::CExtendedColor color = extendedColorOf(a);
  // Automatic, indexed and unusable colours come back as a default one, leaving the palette index
  // to speak for them.
  if (color.kind != model::CExtendedColor::kRgb && color.kind != model::CExtendedColor::kTheme) return {};
  return color;
}

model::CExtendedColor extendedColorOf(const Attributes& a) {
  model::CExtendedColor color;
  // The first form present wins, but an rgb text that does not parse falls through to the theme.
  // An index or theme out of range returns the default colour without a tint.
  if (booleanAttribute(a.get("auto"))) {
    color.kind = model::CExtendedColor::kAuto;
  } else if (!a.get("indexed").empty()) {
    std::int64_t index = integerAttribute(a.get("indexed"), -1);
    if (index < 0 || index > model::ColorPalette::kSystemBackground) return color;
    color.kind = model::CExtendedColor::kIndexed;
    color.value = static_cast<std::uint32_t>(index);
  } else if (auto rgb = rgbColorOf(a.get("rgb"))) {
    std::string_view text = a.get("rgb");
    std::uint32_t alpha = 0xFF;
    if (text.size() == 8) std::from_chars(text.data(), text.data() + 2, alpha, 16);  // rgbColorOf checked the digits
    auto bgr = static_cast<std::uint32_t>(*rgb);
    color.kind = model::CExtendedColor::kRgb;
    // Swaps red and blue back to ARGB order: "80336699" ends as 0x80336699, and six digits get an
    // alpha of FF.
    color.value = alpha << 24 | (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
  } else if (!a.get("theme").empty()) {
    std::int64_t theme = integerAttribute(a.get("theme"), -1);
    // No theme table is at hand, so the number is kept unresolved.
    if (theme < 0 || theme > 255) return color;
    color.kind = model::CExtendedColor::kTheme;
    color.value = static_cast<std::uint32_t>(theme);
  } else {
    return color;
  }
  double tint = numberAttribute(a.get("tint"), 0);
  color.tint = std::isfinite(tint) ? std::clamp(tint, -1.0, 1.0) : 0;
  return color;
}

std::int32_t passwordVerifier(std::string_view hex) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  // The whole text must be hex and fit 16 bits: "CC1A" gives 52250, while "12G", "1FFFF" and an
  // empty text give 0.
  if (error != std::errc() || end != hex.data() + hex.size() || value > 0xFFFF) return 0;
  return static_cast<std::int32_t>(value);
}

void applyFontProperty(model::CXFont& font, std::string_view name, const Attributes& a, const ThemeColors& theme) {
  std::string_view val = a.get("val");
  if (name == "b") {
    // An element without a val counts as switched on.
    if (booleanAttribute(val, true)) font.Style |= model::xlFontStyleBold;
  } else if (name == "i") {
    if (booleanAttribute(val, true)) font.Style |= model::xlFontStyleItalic;
  } else if (name == "strike") {
    if (booleanAttribute(val, true)) font.Style |= model::xlFontStyleStrikethrough;
  } else if (name == "u") {
    // An absent or unknown val means a single underline, 1.
    font.Underline = val == "double" ? 2 : val == "singleAccounting" ? 0x21 : val == "doubleAccounting" ? 0x22 : val == "none" ? 0 : 1;
  } else if (name == "vertAlign") {
    font.SubSuperScript = val == "superscript" ? 1 : val == "subscript" ? 2 : 0;
  } else if (name == "sz") {
    // A missing size counts as 11 points. One outside the range below keeps the font's present
    // height.
    double size = numberAttribute(val, 11);
    // Kept to the twip, as the model holds heights (8.5 points is 170).
    if (std::isfinite(size) && size > 0 && size < 3276.8) {
      font.Height = static_cast<std::int64_t>(std::lround(size * model::kTwipsPerPoint));
    }
  } else if (name == "color") {
    // The index changes only when one can be found, whereas the exact colour is replaced each
    // time.
    if (auto index = colorIndexOf(a, theme)) font.ColorIndex = *index;
    font.ExactColor = exactColorOf(a);
  } else if (name == "name" || name == "rFont") {
    font.Name = modelText(val);
  } else if (name == "charset") {
    font.CharSet = static_cast<std::uint8_t>(std::clamp<std::int64_t>(integerAttribute(val), 0, 255));
  }
}

}  // namespace qvorn::xlsx
