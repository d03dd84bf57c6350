#pragma once

// Builds Office drawing records into one buffer: a record is begun with its header and
// its length patched when it ends, so containers can be nested as they are written.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qvorn::biff {

class WriterContext;

namespace office_art {

class Builder {
 public:
  // Starts a record; answers where, for end().
  std::size_t begin(std::uint16_t version, std::uint16_t instance, std::uint16_t type) {
    std::size_t at = bytes_.size();
    u16(static_cast<std::uint16_t>((version & 0xF) | (instance << 4)));
    u16(type);
    u32(0);
    return at;
  }
  void end(std::size_t at) {
    std::uint32_t length = static_cast<std::uint32_t>(bytes_.size() - at - 8);
    for (int i = 0; i < 4; ++i) bytes_[at + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
  }
  Builder& u8(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  Builder& u16(std::uint16_t value) { return u8(static_cast<std::uint8_t>(value)).u8(static_cast<std::uint8_t>(value >> 8)); }
  Builder& u32(std::uint32_t value) { return u16(static_cast<std::uint16_t>(value)).u16(static_cast<std::uint16_t>(value >> 16)); }
  Builder& raw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace office_art

// `bytes` as a record `id` and as many CONTINUE records after it as it needs.
void writeContinued(WriterContext& c, std::uint16_t id, std::span<const std::uint8_t> bytes);

}  // namespace qvorn::biff
