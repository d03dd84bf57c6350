#include "platform/cfb/document_space.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/cfb/format.h"

namespace qvorn::cfb {

namespace {

// Copies the first count bytes of one file into another, in the kernel where it can.
Status copyPrefix(const FileHandle& from, FileHandle& to, std::uint64_t count) {
  off_t in = 0;
  off_t out = 0;
  while (static_cast<std::uint64_t>(in) < count) {
    ssize_t copied = ::copy_file_range(from.fd(), &in, to.fd(), &out, count - static_cast<std::uint64_t>(in), 0);
    if (copied > 0) continue;
    if (copied < 0 && errno == EINTR) continue;
    if (copied == 0) break;  // the source is shorter: the rest reads as zeros anyway
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return statusFromErrno(errno);
    std::vector<std::uint8_t> buffer(1 << 20);
    while (static_cast<std::uint64_t>(in) < count) {
      std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), count - static_cast<std::uint64_t>(in)));
      std::size_t got = from.readAt(static_cast<std::uint64_t>(in), buffer.data(), part);
      if (got == 0) break;
      if (Status status = to.writeAt(static_cast<std::uint64_t>(in), buffer.data(), got); status != Status::Ok) return status;
      in += static_cast<off_t>(got);
    }
    break;
  }
  return Status::Ok;
}

}  // namespace

Status DocumentSpace::fail(Status status) {
  if (status != Status::Ok && failure_ == Status::Ok) {
    failure_ = status;
    file_.reset();  // the unfinished file is removed; the target keeps its content
  }
  return status;
}

Status DocumentSpace::prepareForChange() {
  if (failure_ != Status::Ok) return failure_;
  if (!file_->committed()) return Status::Ok;
  Status status = Status::Ok;
  std::optional<ReplacementFile> fresh = ReplacementFile::begin(target_, status);
  if (!fresh) return fail(status);
  status = copyPrefix(file_->file(), fresh->file(), sectorOffset(sectorsUsed_));
  if (status != Status::Ok) return fail(status);
  file_ = std::move(fresh);
  return Status::Ok;
}

std::optional<std::uint32_t> DocumentSpace::allocate(std::uint32_t count) {
  // Room is kept for the tables and the directory, which follow the data.
  constexpr std::uint32_t kLimit = kMaxRegularSector / 2;
  if (count > kLimit - sectorsUsed_) return std::nullopt;
  std::uint32_t first = sectorsUsed_;
  sectorsUsed_ += count;
  return first;
}

Status DocumentSpace::writeAt(std::uint64_t offset, const void* bytes, std::size_t count) {
  if (failure_ != Status::Ok) return failure_;
  return fail(file_->file().writeAt(offset, bytes, count));
}

void DocumentSpace::startWriteback(std::uint64_t offset, std::uint64_t count) {
  if (failure_ != Status::Ok) return;
  file_->file().startWriteback(offset, count);
}

void DocumentSpace::readAt(std::uint64_t offset, void* bytes, std::size_t count) const {
  std::size_t got = failure_ == Status::Ok ? file_->file().readAt(offset, bytes, count) : 0;
  std::memset(static_cast<std::uint8_t*>(bytes) + got, 0, count - got);
}

Status DocumentSpace::commit() {
  if (failure_ != Status::Ok) return failure_;
  return fail(file_->commit());
}

}  // namespace qvorn::cfb
