#include "biff/rk_encoding.h"

#include <bit>
#include <cmath>

#include "biff/cell_records.h"

namespace qvorn::biff {

namespace {

constexpr std::uint64_t kLowBitsOfDoubleForm = (std::uint64_t{1} << 34) - 1;
constexpr double kSmallestRkInteger = -536870912;  // -2^29
constexpr double kLargestRkInteger = 536870911;

// The RK value of v with the ×100 flag `divided`, before the exactness check.
std::optional<std::uint32_t> candidateFor(double v, std::uint32_t divided) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  if ((bits & kLowBitsOfDoubleForm) == 0) return static_cast<std::uint32_t>(bits >> 32) | divided;
  if (v >= kSmallestRkInteger && v <= kLargestRkInteger && v == std::trunc(v)) {
    auto whole = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    return (whole << 2) | 2u | divided;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> encodeRk(double value) {
  std::uint64_t wanted = std::bit_cast<std::uint64_t>(value);
  for (std::uint32_t divided : {0u, 1u}) {
    std::optional<std::uint32_t> rk = candidateFor(divided != 0 ? value * 100 : value, divided);
    if (rk && std::bit_cast<std::uint64_t>(decodeRk(*rk)) == wanted) return rk;
  }
  return std::nullopt;
}

}  // namespace qvorn::biff
