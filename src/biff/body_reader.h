#pragma once

// Bounds-checked little-endian reads of a record body. A field that lies wholly or
// partly past the end of the body reads its missing bytes as zero, so a short record
// never makes a handler read memory it does not own.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

class BodyReader {
 public:
  explicit BodyReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const noexcept { return bytes_.size(); }
  bool has(std::size_t at, std::size_t count) const noexcept {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }

  std::uint8_t u8(std::size_t at) const noexcept { return at < bytes_.size() ? bytes_[at] : 0; }
  // A field wholly inside the body is one load; only a field that reaches past the end
  // is put together byte by byte.
  std::uint16_t u16(std::size_t at) const noexcept {
    if (has(at, 2)) return cfb::load16(bytes_.data() + at);
    return static_cast<std::uint16_t>(u8(at) | (u8(at + 1) << 8));
  }
  std::int16_t i16(std::size_t at) const noexcept { return static_cast<std::int16_t>(u16(at)); }
  std::uint32_t u32(std::size_t at) const noexcept {
    if (has(at, 4)) return cfb::load32(bytes_.data() + at);
    return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
  }
  std::int32_t i32(std::size_t at) const noexcept { return static_cast<std::int32_t>(u32(at)); }
  std::uint64_t u64(std::size_t at) const noexcept {
    if (has(at, 8)) return cfb::load64(bytes_.data() + at);
    return static_cast<std::uint64_t>(u32(at)) | (static_cast<std::uint64_t>(u32(at + 4)) << 32);
  }
  double f64(std::size_t at) const noexcept { return std::bit_cast<double>(u64(at)); }

  // The bytes from `at`, at most `count`, as far as the body reaches.
  std::span<const std::uint8_t> bytes(std::size_t at, std::size_t count) const noexcept {
    if (at >= bytes_.size()) return {};
    return bytes_.subspan(at, count < bytes_.size() - at ? count : bytes_.size() - at);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace qvorn::biff
