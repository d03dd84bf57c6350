#pragma once

// The content of one stream being written into a new compound file. The bytes are held
// in memory, in fixed-size chunks so that growing never copies what is already there,
// until the document is committed; the stream can be read, sought and overwritten
// meanwhile, which is how record lengths are patched after the fact.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cfb/seek_origin.h"
#include "platform/cfb/status.h"

namespace qvorn::cfb {

class StreamWriter {
 public:
  explicit StreamWriter(std::u16string name) : name_(std::move(name)) {}

  // Writes all bytes at the position, growing the stream as needed; a gap left by a seek
  // beyond the end reads as zeros. Either everything is written or nothing: TooLarge
  // beyond the largest stream a version 3 file holds, OutOfMemory when memory runs out.
  Status write(const void* data, std::size_t count);
  std::size_t read(void* buffer, std::size_t count);
  bool seek(std::int64_t offset, SeekOrigin origin);
  std::uint64_t position() const { return position_; }
  std::uint64_t size() const { return size_; }
  const std::u16string& name() const { return name_; }

  // Empties the stream (a stream created again under the same name starts afresh).
  void clear();

  // Calls sink(pointer, length) for the stream's bytes in order, chunk by chunk.
  template <typename Sink>
  void forEachPiece(Sink&& sink) const {
    std::uint64_t left = size_;
    for (std::size_t i = 0; left > 0; ++i) {
      std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkSize));
      sink(chunks_[i].get(), length);
      left -= length;
    }
  }

 private:
  static constexpr std::size_t kChunkShift = 18;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkShift;

  // Calls visit(bytes, length, done) for the stream bytes [offset, offset + count) chunk
  // by chunk, done being how many bytes the earlier calls covered.
  template <typename Visit>
  void eachSpan(std::uint64_t offset, std::uint64_t count, Visit&& visit);

  std::u16string name_;
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

}  // namespace qvorn::cfb
