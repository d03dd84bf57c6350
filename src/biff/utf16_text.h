#pragma once

// UTF-16 text stored without a flags byte (hyperlink strings, tool tips, comment text
// pieces): little-endian code units, converted to the ANSI code page.

#include <cstdint>
#include <span>
#include <string>

namespace qvorn::biff {

// The code units of the bytes; an odd last byte is dropped.
std::u16string utf16Units(std::span<const std::uint8_t> bytes);
// Code units as ANSI text, cut at the first zero character.
std::string unitsToAnsi(std::u16string units);
// The bytes as ANSI text, cut at the first zero character.
inline std::string utf16BytesToAnsi(std::span<const std::uint8_t> bytes) { return unitsToAnsi(utf16Units(bytes)); }

}  // namespace qvorn::biff
