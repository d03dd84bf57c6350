#pragma once

// Model values stored in record fields. The model keeps values wider than their fields
// unchanged; the writer stores the low bits that fit ("truncated to the field"). Products
// such as points × 20 are computed in 64 bits, so no value the host stored can overflow
// on the way, and a double is first truncated toward zero to a whole number.

#include <cmath>
#include <cstdint>
#include <limits>

namespace qvorn::biff {

// A double truncated toward zero; NaN gives 0 and values beyond the 64-bit range the
// nearest end of it (a plain conversion would be undefined for them).
inline std::int64_t truncatedToInteger(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9223372036854775807.0;  // 2^63
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

inline std::uint16_t low16(std::int64_t value) { return static_cast<std::uint16_t>(value); }
inline std::uint8_t low8(std::int64_t value) { return static_cast<std::uint8_t>(value); }

// value × factor truncated to a whole number, then to 16 bits: twips from points,
// 1/256 characters from characters.
inline std::uint16_t scaledTo16(double value, double factor) { return low16(truncatedToInteger(value * factor)); }
inline std::uint16_t scaledTo16(std::int64_t value, std::int64_t factor) { return low16(value * factor); }

// Points to the nearest twip, then to 16 bits: heights the model keeps as points read
// from twips (10.9 is 218 twips, whatever the last bit of the double).
inline std::uint16_t twipsOf(double points) { return low16(truncatedToInteger(std::round(points * 20))); }

// 1 for a true BOOL member (any value but 0), else 0.
inline std::uint16_t flag(std::int32_t value) { return value != 0 ? 1 : 0; }

}  // namespace qvorn::biff
