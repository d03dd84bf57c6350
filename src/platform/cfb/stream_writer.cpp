#include "platform/cfb/stream_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/cfb/format.h"

namespace qvorn::cfb {

template <typename Visit>
void StreamWriter::eachSpan(std::uint64_t offset, std::uint64_t count, Visit&& visit) {
  std::uint64_t done = 0;
  while (done < count) {
    std::uint64_t at = offset + done;
    std::uint8_t* chunk = chunks_[static_cast<std::size_t>(at >> kChunkShift)].get();
    std::size_t within = static_cast<std::size_t>(at & (kChunkSize - 1));
    std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, kChunkSize - within));
    visit(chunk + within, part, static_cast<std::size_t>(done));
    done += part;
  }
}

Status StreamWriter::write(const void* data, std::size_t count) {
  if (count == 0) return Status::Ok;
  if (position_ > kMaxVersion3StreamSize || count > kMaxVersion3StreamSize - position_) return Status::TooLarge;
  std::uint64_t end = position_ + count;
  try {
    std::size_t chunksNeeded = static_cast<std::size_t>((end + kChunkSize - 1) >> kChunkShift);
    chunks_.reserve(chunksNeeded);
    while (chunks_.size() < chunksNeeded) chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kChunkSize));
  } catch (const std::bad_alloc&) {
    return Status::OutOfMemory;
  }
  if (position_ > size_) {
    eachSpan(size_, position_ - size_, [](std::uint8_t* bytes, std::size_t length, std::size_t) {
      std::memset(bytes, 0, length);
    });
  }
  const auto* in = static_cast<const std::uint8_t*>(data);
  eachSpan(position_, count, [in](std::uint8_t* bytes, std::size_t length, std::size_t done) {
    std::memcpy(bytes, in + done, length);
  });
  position_ = end;
  size_ = std::max(size_, end);
  return Status::Ok;
}

std::size_t StreamWriter::read(void* buffer, std::size_t count) {
  if (position_ >= size_) return 0;
  std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - position_));
  auto* out = static_cast<std::uint8_t*>(buffer);
  eachSpan(position_, got, [out](std::uint8_t* bytes, std::size_t length, std::size_t done) {
    std::memcpy(out + done, bytes, length);
  });
  position_ += got;
  return got;
}

bool StreamWriter::seek(std::int64_t offset, SeekOrigin origin) {
  std::optional<std::uint64_t> target = seekTarget(position_, size_, offset, origin);
  if (!target) return false;
  position_ = *target;
  return true;
}

void StreamWriter::clear() {
  chunks_.clear();
  size_ = 0;
  position_ = 0;
}

}  // namespace qvorn::cfb
