/*
 * Starts from the default limits and lets three environment variables replace them one by one. A
 * value that is unset, malformed, zero or too large to parse leaves its default in place without
 * any message.
 */
#include "platform/zip/zip_limits.h"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace qvorn::zip {

namespace {

// "123", "64M", "2G": a count of bytes, or nothing for a text that is none.
bool parseSize(std::string_view text, std::uint64_t& out) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Stops while value times 10 plus a digit of 9 still fits in 64 bits.
    if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return false;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (i == 0) return false;
  unsigned shift = 0;
  // Exactly one character may follow the digits: "64M" gives 64 shifted by 20, or 67,108,864,
  // while "64MB" is refused.
  if (i + 1 == text.size()) {
    switch (std::toupper(static_cast<unsigned char>(text[i]))) {
      case 'K': shift = 10; break;
      case 'M': shift = 20; break;
      case 'G': shift = 30; break;
      default: return false;
    }
  } else if (i != text.size()) {
    return false;
  }
  if (shift != 0 && value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return false;
  out = value << shift;
  return true;
}

void fromEnvironment(const char* name, std::uint64_t& field) {
  const char* text = std::getenv(name);
  std::uint64_t value = 0;
  if (text != nullptr && parseSize(text, value) && value > 0) field = value;
}

}  // namespace

ZipLimits zipLimitsSetting() {
  ZipLimits limits;
  fromEnvironment("QVORN_ZIP_MAX_ENTRY", limits.maxEntrySize);
  fromEnvironment("QVORN_ZIP_MAX_TOTAL", limits.maxTotalSize);
  std::uint64_t ratio = limits.maxRatio;
  fromEnvironment("QVORN_ZIP_MAX_RATIO", ratio);
  // Clamped before narrowing, since 4,294,967,296 would otherwise become a ratio of 0.
  limits.maxRatio = static_cast<std::uint32_t>(std::min<std::uint64_t>(ratio, std::numeric_limits<std::uint32_t>::max()));
  return limits;
}

}  // namespace qvorn::zip
