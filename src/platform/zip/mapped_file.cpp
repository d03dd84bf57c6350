/*
 * Maps a regular file read-only for its owner's lifetime; the descriptor is closed before open
 * returns, since a mapping stays valid without it.
 */
#include "platform/zip/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvorn::zip {

MappedFile::~MappedFile() {
  if (data_ != nullptr && size_ != 0) munmap(const_cast<std::uint8_t*>(data_), size_);
}

bool MappedFile::open(const std::string& path, std::string& problem) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "not a regular file";
    ::close(fd);
    return false;
  }
  size_ = static_cast<std::size_t>(info.st_size);
  // An empty file succeeds with no mapping, because mmap refuses a length of zero.
  if (size_ != 0) {
    void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      problem = std::strerror(errno);
      // Without this reset, bytes() would pair a null pointer with a length.
      size_ = 0;
      ::close(fd);
      return false;
    }
    data_ = static_cast<const std::uint8_t*>(mapped);
    madvise(mapped, size_, MADV_SEQUENTIAL);
  }
  ::close(fd);
  return true;
}

}  // namespace qvorn::zip
