#pragma once

// Reading one stream of an open compound file (or a whole plain file) as a sequence of
// bytes with its own position. The stream's bytes are a list of extents of the file,
// worked out and checked against the file when the stream was opened, so a read never
// leaves the bytes the stream owns.
//
// Small reads are served from a buffer filled with large positioned reads; clones share
// the descriptor and the extents but keep their own position and buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cfb/file_handle.h"
#include "platform/cfb/seek_origin.h"

namespace qvorn::cfb {

// Bytes held in memory that become readable part by part as they are prepared (a stream
// decrypted by worker threads while it is being read, by several readers at once).
class MemoryStreamSource {
 public:
  virtual ~MemoryStreamSource() = default;
  virtual const std::uint8_t* data() const noexcept = 0;
  virtual std::uint64_t size() const noexcept = 0;
  // Waits until bytes [start, end) are ready (start < end <= size) and answers the end of
  // the ready run from start, at least end. Readers on several threads may ask at once.
  virtual std::uint64_t readyFrom(std::uint64_t start, std::uint64_t end) = 0;
};

// A run of a stream's bytes that lie next to each other in the file.
struct Extent {
  std::uint64_t streamOffset = 0;
  std::uint64_t fileOffset = 0;
  std::uint64_t length = 0;
};

class StreamReader {
 public:
  // extents are in stream order and cover [0, size) without gaps.
  StreamReader(std::shared_ptr<const FileHandle> file, std::shared_ptr<const std::vector<Extent>> extents,
               std::uint64_t size);
  // A stream that is the whole of a plain file.
  static StreamReader wholeFile(std::shared_ptr<const FileHandle> file);
  // A stream whose bytes are held in memory (a decrypted workbook stream), at `position`.
  static StreamReader inMemory(std::shared_ptr<MemoryStreamSource> source, std::uint64_t position);

  StreamReader(const StreamReader& other);
  StreamReader& operator=(const StreamReader& other);
  StreamReader(StreamReader&&) noexcept = default;
  StreamReader& operator=(StreamReader&&) noexcept = default;

  // Reads up to count bytes from the position and moves past them; fewer at the end.
  std::size_t read(void* buffer, std::size_t count) {
    if (buffered(count)) {
      copyFromBuffer(buffer, count);
      return count;
    }
    return readSlow(buffer, count);
  }

  // The next count bytes where they already lie in the read buffer, moving past them;
  // null (and nothing moved) when they are not all there. The bytes stay valid until the
  // buffer is next filled, that is until a read that is not served from it.
  const std::uint8_t* borrow(std::size_t count) {
    if (!buffered(count)) return nullptr;
    const std::uint8_t* bytes = bytes_ + (position_ - bufferStart_);
    position_ += count;
    return bytes;
  }

  // Moves the position; a seek before the start, or with an unknown origin, moves
  // nothing and answers false. A position past the end is allowed (reads give 0 bytes).
  bool seek(std::int64_t offset, SeekOrigin origin);
  std::uint64_t position() const { return position_; }
  std::uint64_t size() const { return size_; }

  // A second reader of the same stream, starting at this reader's position.
  StreamReader clone() const { return StreamReader(*this); }

 private:
  static constexpr std::size_t kBufferSize = 128 * 1024;

  // Whether the next count bytes all lie in the buffer.
  bool buffered(std::size_t count) const {
    return position_ >= bufferStart_ && position_ <= bufferEnd_ && count <= bufferEnd_ - position_;
  }

  void copyFromBuffer(void* buffer, std::size_t count) {
    if (count == 0) return;
    std::memcpy(buffer, bytes_ + (position_ - bufferStart_), count);
    position_ += count;
  }
  std::size_t readSlow(void* buffer, std::size_t count);
  // Copies stream bytes [offset, offset + count) from the file; answers the bytes copied.
  std::size_t readExtents(std::uint64_t offset, void* buffer, std::size_t count);

  std::shared_ptr<const FileHandle> file_;
  std::shared_ptr<const std::vector<Extent>> extents_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::size_t extentHint_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  // The buffered bytes: buffer_, or the ready run [bufferStart_, bufferEnd_) of a memory
  // source's stream.
  const std::uint8_t* bytes_ = nullptr;
  std::uint64_t bufferStart_ = 0;
  std::uint64_t bufferEnd_ = 0;
  std::shared_ptr<MemoryStreamSource> memory_;  // the stream in memory, without a file
};

}  // namespace qvorn::cfb
