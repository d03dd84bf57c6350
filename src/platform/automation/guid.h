#pragma once

// GUIDs (class and interface identifiers) and their braced text form,
// "{6A1C2F3E-0000-4000-8000-00000000F00D}", as StringFromGUID2 writes it and
// CLSIDFromString reads it. The binary layout is the one files store: a 32-bit, two
// 16-bit little-endian fields and 8 bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qvorn::automation {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  friend bool operator==(const Guid&, const Guid&) = default;

  // Upper-case hexadecimal digits in braces, 38 characters.
  std::string toString() const;
  // The braced form, without regard to case; nothing for any other text.
  static std::optional<Guid> parse(std::string_view text);
  // The 16 bytes as files hold them, and back.
  static Guid fromBytes(std::span<const std::uint8_t, 16> bytes);
  std::array<std::uint8_t, 16> toBytes() const;
};

}  // namespace qvorn::automation
