#pragma once

// The bounds a package read keeps to, so that a small hostile package (a "ZIP bomb")
// cannot make a read take unbounded time or memory. Each can be raised for packages
// that truly are that large: QVORN_ZIP_MAX_ENTRY and QVORN_ZIP_MAX_TOTAL (bytes, with an
// optional K, M or G), QVORN_ZIP_MAX_RATIO (a whole number).

#include <cstdint>

namespace qvorn::zip {

struct ZipLimits {
  std::uint64_t maxEntrySize = std::uint64_t{2} << 30;   // inflated bytes of one entry
  std::uint64_t maxTotalSize = std::uint64_t{8} << 30;   // inflated bytes of all entries read
  // Inflated bytes per compressed byte, checked once an entry has passed ratioFloor:
  // XML of real workbooks stays far below it, a bomb's deflate runs near 1000.
  std::uint32_t maxRatio = 400;
  std::uint64_t ratioFloor = std::uint64_t{32} << 20;
  std::uint32_t maxEntries = 65536;
};

// The defaults, raised or lowered by the environment settings named above.
ZipLimits zipLimitsSetting();

}  // namespace qvorn::zip
