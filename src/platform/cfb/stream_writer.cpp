#include "platform/cfb/stream_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/cfb/format.h"

namespace qvorn::cfb {

Status StreamWriter::moveBufferTo(std::size_t extent) {
  std::size_t buffered = extents_.size();
  if (extent == buffered) return Status::Ok;
  std::optional<std::uint32_t> first = space_.allocate(static_cast<std::uint32_t>((extent - buffered) * kExtentSectors));
  if (!first) return Status::TooLarge;
  for (std::size_t i = buffered; i < extent; ++i) {
    extents_.push_back(*first + static_cast<std::uint32_t>((i - buffered) * kExtentSectors));
  }
  // Extents skipped over by a seek are never written and read as zeros.
  Status status = space_.writeAt(extentOffset(buffered, 0), buffer_.data(), buffer_.size());
  if (status == Status::Ok) space_.startWriteback(extentOffset(buffered, 0), buffer_.size());
  buffer_.clear();
  return status;
}

Status StreamWriter::writeAnywhere(const void* data, std::size_t count) {
  if (count == 0) return Status::Ok;
  if (position_ > kMaxVersion3StreamSize || count > kMaxVersion3StreamSize - position_) return Status::TooLarge;
  if (Status status = space_.prepareForChange(); status != Status::Ok) return status;
  const auto* in = static_cast<const std::uint8_t*>(data);
  try {
    while (count > 0) {
      std::size_t extent = static_cast<std::size_t>(position_ / kExtentSize);
      std::size_t within = static_cast<std::size_t>(position_ % kExtentSize);
      std::size_t part = std::min(count, kExtentSize - within);
      if (extent < extents_.size()) {
        if (Status status = space_.writeAt(extentOffset(extent, within), in, part); status != Status::Ok) return status;
      } else {
        if (Status status = moveBufferTo(extent); status != Status::Ok) return status;
        if (buffer_.capacity() < within + part) buffer_.reserve(std::max(within + part, std::min(2 * buffer_.capacity(), kExtentSize)));
        if (within > buffer_.size()) buffer_.resize(within);  // the gap reads as zeros
        std::size_t overlap = std::min(part, buffer_.size() - within);
        std::memcpy(buffer_.data() + within, in, overlap);
        buffer_.insert(buffer_.end(), in + overlap, in + part);
      }
      in += part;
      count -= part;
      position_ += part;
      size_ = std::max(size_, position_);
    }
  } catch (const std::bad_alloc&) {
    return Status::OutOfMemory;
  }
  return Status::Ok;
}

std::size_t StreamWriter::read(void* buffer, std::size_t count) {
  if (position_ >= size_) return 0;
  std::size_t total = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - position_));
  auto* out = static_cast<std::uint8_t*>(buffer);
  for (std::size_t done = 0; done < total;) {
    std::size_t extent = static_cast<std::size_t>(position_ / kExtentSize);
    std::size_t within = static_cast<std::size_t>(position_ % kExtentSize);
    std::size_t part = std::min(total - done, kExtentSize - within);
    if (extent < extents_.size()) {
      space_.readAt(extentOffset(extent, within), out + done, part);
    } else {
      std::size_t held = within < buffer_.size() ? std::min(part, buffer_.size() - within) : 0;
      if (held > 0) std::memcpy(out + done, buffer_.data() + within, held);
      std::memset(out + done + held, 0, part - held);
    }
    done += part;
    position_ += part;
  }
  return total;
}

bool StreamWriter::seek(std::int64_t offset, SeekOrigin origin) {
  std::optional<std::uint64_t> target = seekTarget(position_, size_, offset, origin);
  if (!target) return false;
  position_ = *target;
  return true;
}

void StreamWriter::clear() {
  extents_.clear();
  buffer_.clear();
  size_ = 0;
  position_ = 0;
}

Status StreamWriter::placeForCommit(std::vector<Run>& runs) {
  runs.clear();
  auto add = [&runs](std::uint32_t first, std::uint32_t count) {
    if (!runs.empty() && runs.back().first + runs.back().count == first) {
      runs.back().count += count;
    } else {
      runs.push_back(Run{first, count});
    }
  };
  for (std::uint32_t first : extents_) add(first, kExtentSectors);
  std::uint64_t last = size_ - std::uint64_t{extents_.size()} * kExtentSize;
  auto sectors = static_cast<std::uint32_t>((last + kWriteSectorSize - 1) / kWriteSectorSize);
  if (sectors == 0) return Status::Ok;
  std::optional<std::uint32_t> first = space_.allocate(sectors);
  if (!first) return Status::TooLarge;
  add(*first, sectors);
  return space_.writeAt(DocumentSpace::sectorOffset(*first), buffer_.data(), buffer_.size());
}

}  // namespace qvorn::cfb
