#pragma once

// Where a seek offset is counted from, with the values the stream seek origins have.

#include <cstdint>
#include <optional>

namespace qvorn::cfb {

enum class SeekOrigin : int { Begin = 0, Current = 1, End = 2 };

// The absolute position a seek would reach, or nothing when it would fall before the
// start or beyond what 64 bits hold.
std::optional<std::uint64_t> seekTarget(std::uint64_t current, std::uint64_t size, std::int64_t offset,
                                        SeekOrigin origin);

}  // namespace qvorn::cfb
