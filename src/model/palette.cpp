#include "model/palette.h"

#include <cmath>

namespace qvorn::model {

namespace {

const std::array<std::int32_t, ColorPalette::kEntries> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00,  // 8-15
    0x000080, 0x008000, 0x800000, 0x008080, 0x800080, 0x808000, 0xC0C0C0, 0x808080,  // 16-23
    0xFF9999, 0x663399, 0xCCFFFF, 0xFFFFCC, 0x660066, 0x8080FF, 0xCC6600, 0xFFCCCC,  // 24-31
    0x800000, 0xFF00FF, 0x00FFFF, 0xFFFF00, 0x800080, 0x000080, 0x808000, 0xFF0000,  // 32-39
    0xFFCC00, 0xFFFFCC, 0xCCFFCC, 0x99FFFF, 0xFFCC99, 0xCC99FF, 0xFF99CC, 0x99CCFF,  // 40-47
    0xFF6633, 0xCCCC33, 0x00CC99, 0x00CCFF, 0x0099FF, 0x0066FF, 0x996666, 0x969696,  // 48-55
    0x663300, 0x669933, 0x003300, 0x003333, 0x003399, 0x663399, 0x993333, 0x333333,  // 56-63
};

double distance(int r, int g, int b, std::int32_t rgb) {
  int dr = r - (rgb & 0xFF);
  int dg = g - ((rgb >> 8) & 0xFF);
  int db = b - ((rgb >> 16) & 0xFF);
  return std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db));
}

}  // namespace

ColorPalette& ColorPalette::instance() {
  static ColorPalette palette;
  return palette;
}

const std::array<std::int32_t, ColorPalette::kEntries>& ColorPalette::defaults() { return kDefaultPalette; }

std::int32_t ColorPalette::entry(std::int32_t entry) const {
  return entry >= 0 && entry < kEntries ? entries_[static_cast<std::size_t>(entry)].load(std::memory_order_relaxed) : 0;
}

void ColorPalette::setEntry(std::int32_t entry, std::int32_t rgb) {
  if (entry >= 0 && entry < kEntries) entries_[static_cast<std::size_t>(entry)].store(rgb, std::memory_order_relaxed);
}

void ColorPalette::reset() {
  for (std::size_t i = 0; i < kEntries; ++i) entries_[i].store(kDefaultPalette[i], std::memory_order_relaxed);
}

std::optional<std::int32_t> ColorFromIndex(std::int32_t index) {
  if (index < ColorPalette::kFirstIndex || index >= ColorPalette::kFirstIndex + ColorPalette::kEntries) {
    return std::nullopt;
  }
  return ColorPalette::instance().entry(index - ColorPalette::kFirstIndex);
}

std::int32_t NearestColorIndex(std::int32_t rgb) {
  int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  std::int32_t best = ColorPalette::kFirstIndex;
  double bestDistance = distance(r, g, b, 0);
  const ColorPalette& palette = ColorPalette::instance();
  for (std::int32_t i = ColorPalette::kFirstIndex + 1; i < ColorPalette::kFirstIndex + ColorPalette::kEntries; ++i) {
    double d = distance(r, g, b, palette.entry(i - ColorPalette::kFirstIndex));
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

std::int32_t colorOrFallback(std::int32_t index, std::int32_t fallback) {
  return ColorFromIndex(index).value_or(fallback);
}

}  // namespace qvorn::model
