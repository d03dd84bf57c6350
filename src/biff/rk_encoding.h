#pragma once

// The RK form of a number: a 32-bit value holding either the high half of a double or
// a 30-bit integer, optionally to be divided by 100. Spreadsheet files use it for most
// numbers because it is shorter than a NUMBER record.

#include <cstdint>
#include <optional>

namespace qvorn::biff {

// The RK value of `value` when it has one that decodes (as every reader decodes it:
// integer or double part, divided by 100 for the ×100 flag) to exactly the same double,
// bit for bit; nothing otherwise. The double form is tried before the integer form, and
// the plain value before the value × 100.
std::optional<std::uint32_t> encodeRk(double value);

}  // namespace qvorn::biff
