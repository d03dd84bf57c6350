#pragma once

// An open file descriptor owned by one object, with the positioned reads and the
// complete writes the compound file code needs. Reads at an offset leave no shared file
// position behind, so a stream and its clones can read one descriptor independently.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/cfb/status.h"

namespace qvorn::cfb {

Status statusFromErrno(int error);

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }

  // Opens a regular file read-only; anything else (a folder, a device) is refused.
  static FileHandle openForReading(const std::filesystem::path& path, Status& status);

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The size when the file was opened for reading.
  std::uint64_t size() const { return size_; }

  // Reads up to count bytes at offset; fewer only at the end of the file or on an error.
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) const;
  // Writes all bytes at offset.
  Status writeAt(std::uint64_t offset, const void* buffer, std::size_t count);
  // Lets the system start writing [offset, offset + count) to the disk now, so that a
  // later sync has little left to wait for. Only a hint: errors show at the sync.
  void startWriteback(std::uint64_t offset, std::uint64_t count);
  Status sync();
  void close();

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace qvorn::cfb
