#include "platform/cfb/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qvorn::cfb {

Status statusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return Status::NotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return Status::AccessDenied;
    case ENOSPC:
    case EDQUOT: return Status::DiskFull;
    case EFBIG: return Status::TooLarge;
    case ENOMEM: return Status::OutOfMemory;
    case ENAMETOOLONG: return Status::InvalidName;
    default: return Status::IoError;
  }
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

FileHandle FileHandle::openForReading(const std::filesystem::path& path, Status& status) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    status = statusFromErrno(errno);
    return {};
  }
  FileHandle file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    status = statusFromErrno(errno);
    return {};
  }
  if (!S_ISREG(info.st_mode)) {
    status = Status::AccessDenied;
    return {};
  }
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  status = Status::Ok;
  return file;
}

std::size_t FileHandle::readAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

Status FileHandle::writeAt(std::uint64_t offset, const void* buffer, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  while (count > 0) {
    ssize_t put = ::pwrite(fd_, in, count, static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) continue;
      return statusFromErrno(errno);
    }
    if (put == 0) return Status::IoError;
    in += put;
    offset += static_cast<std::uint64_t>(put);
    count -= static_cast<std::size_t>(put);
  }
  return Status::Ok;
}

void FileHandle::startWriteback(std::uint64_t offset, std::uint64_t count) {
  ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
}

Status FileHandle::sync() {
  return ::fsync(fd_) == 0 ? Status::Ok : statusFromErrno(errno);
}

void FileHandle::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace qvorn::cfb
