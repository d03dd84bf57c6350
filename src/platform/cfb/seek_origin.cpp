#include "platform/cfb/seek_origin.h"

#include <limits>

namespace qvorn::cfb {

std::optional<std::uint64_t> seekTarget(std::uint64_t current, std::uint64_t size, std::int64_t offset,
                                        SeekOrigin origin) {
  std::uint64_t base = 0;
  switch (origin) {
    case SeekOrigin::Begin: base = 0; break;
    case SeekOrigin::Current: base = current; break;
    case SeekOrigin::End: base = size; break;
    default: return std::nullopt;
  }
  if (offset < 0) {
    std::uint64_t back = offset == std::numeric_limits<std::int64_t>::min()
                             ? std::uint64_t{1} << 63
                             : static_cast<std::uint64_t>(-offset);
    if (back > base) return std::nullopt;
    return base - back;
  }
  std::uint64_t forward = static_cast<std::uint64_t>(offset);
  if (forward > std::numeric_limits<std::uint64_t>::max() - base) return std::nullopt;
  return base + forward;
}

}  // namespace qvorn::cfb
