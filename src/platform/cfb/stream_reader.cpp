#include "platform/cfb/stream_reader.h"

#include <algorithm>
#include <cstring>

namespace qvorn::cfb {

StreamReader::StreamReader(std::shared_ptr<const FileHandle> file,
                           std::shared_ptr<const std::vector<Extent>> extents, std::uint64_t size)
    : file_(std::move(file)), extents_(std::move(extents)), size_(size) {}

StreamReader StreamReader::wholeFile(std::shared_ptr<const FileHandle> file) {
  std::uint64_t size = file->size();
  auto extents = std::make_shared<std::vector<Extent>>();
  if (size > 0) extents->push_back(Extent{0, 0, size});
  return StreamReader(std::move(file), std::move(extents), size);
}

StreamReader StreamReader::inMemory(std::shared_ptr<MemoryStreamSource> source, std::uint64_t position) {
  std::uint64_t size = source->size();
  StreamReader reader(nullptr, std::make_shared<std::vector<Extent>>(), size);
  reader.memory_ = std::move(source);
  reader.position_ = position;
  return reader;
}

StreamReader::StreamReader(const StreamReader& other)
    : file_(other.file_), extents_(other.extents_), size_(other.size_), position_(other.position_) {
  if (other.memory_) memory_ = other.memory_;
}

StreamReader& StreamReader::operator=(const StreamReader& other) {
  if (this != &other) *this = StreamReader(other);
  return *this;
}

bool StreamReader::seek(std::int64_t offset, SeekOrigin origin) {
  std::optional<std::uint64_t> target = seekTarget(position_, size_, offset, origin);
  if (!target) return false;
  position_ = *target;
  return true;
}

std::size_t StreamReader::readSlow(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count && position_ < size_) {
    std::uint64_t wanted = std::min<std::uint64_t>(count - done, size_ - position_);
    if (position_ >= bufferStart_ && position_ < bufferEnd_) {
      std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, bufferEnd_ - position_));
      copyFromBuffer(out + done, part);
      done += part;
      continue;
    }
    if (memory_) {
      // Everything lies in memory; wait for the part asked for to be ready.
      std::uint64_t ready = memory_->readyFrom(position_, position_ + wanted);
      if (ready <= position_) break;
      bytes_ = memory_->data() + position_;
      bufferStart_ = position_;
      bufferEnd_ = ready;
      continue;
    }
    if (wanted >= kBufferSize) {
      // Large reads go straight into the caller's memory.
      std::size_t got = readExtents(position_, out + done, static_cast<std::size_t>(wanted));
      position_ += got;
      done += got;
      if (got < wanted) break;
      continue;
    }
    if (!buffer_) {
      buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
      bytes_ = buffer_.get();
    }
    std::size_t fill = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, size_ - position_));
    std::size_t got = readExtents(position_, buffer_.get(), fill);
    bufferStart_ = position_;
    bufferEnd_ = position_ + got;
    if (got == 0) break;
  }
  return done;
}

std::size_t StreamReader::readExtents(std::uint64_t offset, void* buffer, std::size_t count) {
  const std::vector<Extent>& extents = *extents_;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t index = extentHint_ < extents.size() ? extentHint_ : 0;
  auto contains = [&](std::size_t i) {
    return offset >= extents[i].streamOffset && offset - extents[i].streamOffset < extents[i].length;
  };
  if (!contains(index)) {
    auto after = std::upper_bound(extents.begin(), extents.end(), offset,
                                  [](std::uint64_t value, const Extent& e) { return value < e.streamOffset; });
    if (after == extents.begin()) return 0;
    index = static_cast<std::size_t>(after - extents.begin()) - 1;
    if (!contains(index)) return 0;
  }
  std::size_t done = 0;
  while (done < count && index < extents.size()) {
    const Extent& extent = extents[index];
    std::uint64_t within = offset + done - extent.streamOffset;
    std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, extent.length - within));
    std::size_t got = file_->readAt(extent.fileOffset + within, out + done, part);
    done += got;
    if (got < part) break;  // the file shrank or could not be read
    if (within + part == extent.length) ++index;
  }
  extentHint_ = std::min(index, extents.empty() ? 0 : extents.size() - 1);
  return done;
}

}  // namespace qvorn::cfb
