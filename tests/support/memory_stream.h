#pragma once

// Bytes in memory as a compound file stream (all of them ready from the start), for
// tests and fuzz entries that hand a stream to code that reads one.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/cfb/stream_reader.h"

namespace qvorn::testing {

class BytesStream : public cfb::MemoryStreamSource {
 public:
  explicit BytesStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  const std::uint8_t* data() const noexcept override { return bytes_.data(); }
  std::uint64_t size() const noexcept override { return bytes_.size(); }
  std::uint64_t readyFrom(std::uint64_t, std::uint64_t) override { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A reader of `bytes`, which must outlive it.
inline cfb::StreamReader streamOf(std::span<const std::uint8_t> bytes) {
  return cfb::StreamReader::inMemory(std::make_shared<BytesStream>(bytes), 0);
}

}  // namespace qvorn::testing
