#pragma once

// One stream of a compound document being written. Its bytes go into the document's
// file as they are written, in extents of 256 KiB: the extent at the stream's growing
// end is held in a buffer and written out whole when the stream moves past it, so
// small writes cost a copy into memory, and earlier bytes (record lengths patched after
// the fact) are overwritten in place. A stream that stays in its first extent never
// reaches the file before commit, which puts streams under 4096 bytes in the mini
// stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cfb/document_space.h"
#include "platform/cfb/seek_origin.h"
#include "platform/cfb/status.h"

namespace qvorn::cfb {

class StreamWriter {
 public:
  static constexpr std::uint32_t kExtentSectors = 512;
  static constexpr std::size_t kExtentSize = std::size_t{kExtentSectors} << kWriteSectorShift;

  StreamWriter(std::u16string name, DocumentSpace& space) : name_(std::move(name)), space_(space) {}

  // Writes all bytes at the position, growing the stream as needed; a gap left by a seek
  // beyond the end reads as zeros. Either everything is written or the write fails:
  // TooLarge beyond the largest stream a version 3 file holds, or the file's error.
  Status write(const void* data, std::size_t count) {
    // Appending within the buffered extent, the common case, is a copy into memory.
    std::uint64_t bufferStart = std::uint64_t{extents_.size()} * kExtentSize;
    if (position_ == size_ && position_ >= bufferStart && count <= kExtentSize - (position_ - bufferStart) &&
        count <= buffer_.capacity() - buffer_.size() && space_.readyForChange()) {
      const auto* in = static_cast<const std::uint8_t*>(data);
      buffer_.insert(buffer_.end(), in, in + count);
      position_ += count;
      size_ = position_;
      return Status::Ok;
    }
    return writeAnywhere(data, count);
  }
  std::size_t read(void* buffer, std::size_t count);
  bool seek(std::int64_t offset, SeekOrigin origin);
  std::uint64_t position() const { return position_; }
  std::uint64_t size() const { return size_; }
  const std::u16string& name() const { return name_; }

  // Empties the stream (a stream created again under the same name starts afresh); the
  // sectors it had are left free.
  void clear();

  // At commit: writes the buffered extent into sectors of its own after all data so
  // far and answers the stream's sectors in order, as runs of consecutive sectors. The
  // stream itself is unchanged, so writing may go on for a later commit. (Streams under
  // the mini stream cutoff are copied into the mini stream instead.)
  struct Run {
    std::uint32_t first;
    std::uint32_t count;
  };
  Status placeForCommit(std::vector<Run>& runs);
  // The bytes of a stream that never left its first extent.
  const std::vector<std::uint8_t>& firstExtent() const { return buffer_; }

 private:
  std::uint64_t extentOffset(std::size_t extent, std::size_t within) const {
    return DocumentSpace::sectorOffset(extents_[extent]) + within;
  }
  Status writeAnywhere(const void* data, std::size_t count);
  // Makes `extent` the buffered one: writes out the current buffer and gives sectors to
  // every extent before the new one.
  Status moveBufferTo(std::size_t extent);

  std::u16string name_;
  DocumentSpace& space_;
  std::vector<std::uint32_t> extents_;  // first sector of each extent before the buffered one
  std::vector<std::uint8_t> buffer_;    // the buffered extent's bytes; any beyond its size are zero
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

}  // namespace qvorn::cfb
