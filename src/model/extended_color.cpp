/*
 * Formats a colour in two parts, its kind with its value and then any tint.
 */
#include "model/extended_color.h"

#include <cstdio>

namespace qvorn::model {

// A colour as "auto", "indexed 10", "rgb FF638EC6" or "theme 4", with " tint -0.25".
std::string colorText(const CExtendedColor& c) {
  using Color = CExtendedColor;
  char text[64];
  switch (c.kind) {
    case Color::kAuto: std::snprintf(text, sizeof text, "auto"); break;
    case Color::kIndexed: std::snprintf(text, sizeof text, "indexed %u", static_cast<unsigned>(c.value)); break;
    case Color::kRgb: std::snprintf(text, sizeof text, "rgb %08X", static_cast<unsigned>(c.value)); break;
    case Color::kTheme: std::snprintf(text, sizeof text, "theme %u", static_cast<unsigned>(c.value)); break;
    // Empty even when a tint is set.
    default: return {};
  }
  // Copied out first because the tint reuses the buffer.
  std::string out = text;
  if (c.tint != 0) {
    // Seventeen significant digits let the exact double be read back, so 0.1 prints as
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, " tint %.17g", c.tint);
    out += text;
  }
  return out;
}

}  // namespace qvorn::model
