#include "write_failure.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/cfb/file_handle.h"

namespace qvorn::cli {

std::string writeFailureText(const std::string& output, cfb::Status status) {
  std::error_code error;
  switch (status) {
    case cfb::Status::NotFound: return "no such folder";
    case cfb::Status::AccessDenied:
      // The system says the same for a folder standing where the file should be.
      return !output.empty() && std::filesystem::is_directory(output, error) ? "is a folder" : "permission denied";
    case cfb::Status::DiskFull: return "disk full";
    case cfb::Status::TooLarge: return "too large for the file system";
    case cfb::Status::InvalidName: return "the name is too long";
    case cfb::Status::OutOfMemory: return "out of memory";
    default: return cfb::describe(status);
  }
}

std::string writeFailureTextOfErrno(const std::string& output, int error) {
  if (error == ENOTDIR || error == EEXIST) return "a file stands where a folder of the path should be";
  return writeFailureText(output, error != 0 ? cfb::statusFromErrno(error) : cfb::Status::IoError);
}

bool isDeviceOrPipe(const std::string& output) {
  struct stat existing {};
  return ::stat(output.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode);
}

void reportWriteFailure(const std::string& output, cfb::Status status) {
  std::fprintf(stderr, "qvorn: %s: cannot write: %s\n", output.c_str(), writeFailureText(output, status).c_str());
}

}  // namespace qvorn::cli
