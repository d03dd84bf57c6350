#include "platform/cfb/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

namespace qvorn::cfb {

namespace {

// A hidden name in the target's folder; rename only replaces atomically within one
// file system, and the folder is where the user already allowed the file to appear.
std::filesystem::path temporaryNameFor(const std::filesystem::path& target, std::uint64_t salt) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(salt));
  // Kept short enough that the hidden name stays within the usual 255-byte name limit.
  std::string base = target.filename().string().substr(0, 200);
  std::filesystem::path name = "." + base + suffix;
  return target.parent_path() / name;
}

void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target, std::filesystem::path temporary,
                                 FileHandle file)
    : target_(std::move(target)), temporary_(std::move(temporary)), file_(std::move(file)) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      file_(std::move(other.file_)),
      committed_(other.committed_) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    abandon();
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, {});
    file_ = std::move(other.file_);
    committed_ = other.committed_;
  }
  return *this;
}

std::optional<ReplacementFile> ReplacementFile::begin(const std::filesystem::path& target, Status& status) {
  if (target.filename().empty()) {
    status = Status::InvalidName;
    return std::nullopt;
  }
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    status = Status::AccessDenied;
    return std::nullopt;
  }
  std::random_device entropy;
  std::uint64_t salt = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
  for (int attempt = 0; attempt < 64; ++attempt, salt = salt * 6364136223846793005ull + 1442695040888963407ull) {
    std::filesystem::path temporary = temporaryNameFor(target, salt);
    int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      status = Status::Ok;
      return ReplacementFile(target, std::move(temporary), FileHandle(fd));
    }
    if (errno != EEXIST) {
      status = statusFromErrno(errno);
      return std::nullopt;
    }
  }
  status = Status::IoError;
  return std::nullopt;
}

Status ReplacementFile::commit() {
  if (temporary_.empty()) return Status::IoError;
  Status status = file_.sync();
  if (status == Status::Ok && ::rename(temporary_.c_str(), target_.c_str()) != 0) status = statusFromErrno(errno);
  if (status != Status::Ok) {
    abandon();
    return status;
  }
  temporary_.clear();
  committed_ = true;
  syncFolder(target_.parent_path());
  return Status::Ok;
}

void ReplacementFile::abandon() {
  file_.close();
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace qvorn::cfb
