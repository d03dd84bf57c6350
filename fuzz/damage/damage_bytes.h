#pragma once

// Little-endian fields of a buffer being damaged, and the random choices of the damage.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace qvorn::fuzz {

using Bytes = std::vector<std::uint8_t>;
using Rng = std::mt19937;

// The WIDTH-byte field at POS (the caller has checked that it fits).
inline std::uint64_t getField(const Bytes& bytes, std::size_t pos, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[pos + static_cast<std::size_t>(i)];
  return value;
}

inline void putField(Bytes& bytes, std::size_t pos, int width, std::uint64_t value) {
  for (int i = 0; i < width; ++i) bytes[pos + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A number below COUNT (which is above 0).
inline std::size_t below(Rng& rng, std::size_t count) { return static_cast<std::size_t>(rng() % count); }

template <typename T>
const T& pickOne(Rng& rng, const std::vector<T>& choices) {
  return choices[below(rng, choices.size())];
}

}  // namespace qvorn::fuzz
