#pragma once

// The process-wide colour palette: colour indices 8 to 63 name its 56 entries. Every
// Color property of the model is a view through ColorFromIndex and NearestColorIndex.
// RGB values use the COLORREF layout: red in bits 0-7, green 8-15, blue 16-23; bits 24-31
// are kept where a value is stored and ignored by every comparison.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "platform/automation/coerce.h"
#include "platform/automation/dispatch.h"

namespace qvorn::model {

class ColorPalette {
 public:
  static constexpr int kFirstIndex = 8;
  static constexpr int kEntries = 56;
  static constexpr std::int32_t kSystemForeground = 64;
  static constexpr std::int32_t kSystemBackground = 65;
  static constexpr std::int32_t kAutomaticFont = 0x7FFF;

  // The one palette of the process.
  static ColorPalette& instance();

  // Entry 0 to 55 (colour index entry + 8); 0 for any other entry.
  std::int32_t entry(std::int32_t entry) const;
  // Stores into entry 0 to 55; any other entry changes nothing.
  void setEntry(std::int32_t entry, std::int32_t rgb);
  // The 56 default colours (the BIFF8 default palette).
  void reset();

  static const std::array<std::int32_t, kEntries>& defaults();

 private:
  ColorPalette() { reset(); }
  // Controls on several threads read and write the one palette: each entry is atomic.
  std::array<std::atomic<std::int32_t>, kEntries> entries_{};
};

// The RGB value of a colour index: indices 8 to 63 name palette entries, every other
// index has no colour.
std::optional<std::int32_t> ColorFromIndex(std::int32_t index);

// The palette index, 8 to 63, whose colour is nearest to `rgb` (Euclidean distance of
// the red, green and blue bytes). The search starts from black at index 8, not from that
// entry's colour, and keeps the lower index on a tie.
std::int32_t NearestColorIndex(std::int32_t rgb);

// A Color view: the colour of `index`, or `fallback` when it names no palette entry.
std::int32_t colorOrFallback(std::int32_t index, std::int32_t fallback);

// What a Color view reads when its index names no palette entry.
inline constexpr std::int32_t kFallbackBlack = 0x000000;     // fonts, border lines, pattern colours
inline constexpr std::int32_t kFallbackWhite = 0xFFFFFF;     // interiors, solid pattern colours
inline constexpr std::int32_t kFallbackGridline = 0xC0C0C0;  // worksheet window gridlines

// The get and put of a Color property over the colour index member `index` of T, for
// ClassBuilder<T>::property. The get answers the palette colour or the fallback (a
// constant, or a function of the object for views whose fallback depends on it); the put
// stores the nearest palette index.
template <class T>
auto colorViewGetter(std::int32_t T::*index, std::int32_t fallback) {
  return [index, fallback](T& self, automation::Args) {
    return automation::Variant::i4(colorOrFallback(self.*index, fallback));
  };
}

template <class T, class Fallback>
  requires std::is_invocable_r_v<std::int32_t, Fallback, const T&>
auto colorViewGetter(std::int32_t T::*index, Fallback fallback) {
  return [index, fallback](T& self, automation::Args) {
    return automation::Variant::i4(colorOrFallback(self.*index, fallback(self)));
  };
}

template <class T>
auto colorViewSetter(std::int32_t T::*index) {
  return [index](T& self, automation::Args, const automation::Variant& value) {
    self.*index = NearestColorIndex(automation::coerceToI4(value));
  };
}

}  // namespace qvorn::model
