#include "platform/cfb/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <utility>

namespace qvorn::cfb {

namespace {

// A hidden name in the target's folder; rename only replaces atomically within one
// file system, and the folder is where the user already allowed the file to appear.
std::filesystem::path hiddenNameFor(const std::filesystem::path& target, std::uint64_t salt) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(salt));
  // Kept short enough that the hidden name stays within the usual 255-byte name limit.
  std::string base = target.filename().string().substr(0, 200);
  std::filesystem::path name = "." + base + suffix;
  return target.parent_path() / name;
}

// Calls make(hidden) with hidden names beside the target until one is not taken yet:
// Ok with that name in `chosen`, or why no name could be made.
template <class Make>
Status makeHiddenName(const std::filesystem::path& target, Make make, std::filesystem::path& chosen) {
  std::random_device entropy;
  std::uint64_t salt = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
  for (int attempt = 0; attempt < 64; ++attempt, salt = salt * 6364136223846793005ull + 1442695040888963407ull) {
    std::filesystem::path hidden = hiddenNameFor(target, salt);
    if (make(hidden)) {
      chosen = std::move(hidden);
      return Status::Ok;
    }
    if (errno != EEXIST) return statusFromErrno(errno);
  }
  return Status::IoError;
}

std::filesystem::path folderOf(const std::filesystem::path& target) {
  return target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
}

void syncFolder(const std::filesystem::path& folder) noexcept {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The file a link names (the link is kept); the target itself when it is no link or
// the link cannot be followed.
std::filesystem::path resolvedTarget(const std::filesystem::path& target) {
  std::error_code error;
  if (!std::filesystem::is_symlink(target, error)) return target;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
  return error ? target : resolved;
}

// An unnamed file in the folder, or -1 when the file system has no such files (errno
// then tells why).
int openUnnamed(const std::filesystem::path& target) {
#ifdef O_TMPFILE
  return ::open(folderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
  errno = EOPNOTSUPP;
  return -1;
#endif
}

bool unnamedFilesUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

}  // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target, std::filesystem::path hidden, FileHandle file)
    : target_(std::move(target)), hidden_(std::move(hidden)), file_(std::move(file)) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      hidden_(std::exchange(other.hidden_, {})),
      file_(std::move(other.file_)),
      committed_(other.committed_) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    abandon();
    target_ = std::move(other.target_);
    hidden_ = std::exchange(other.hidden_, {});
    file_ = std::move(other.file_);
    committed_ = other.committed_;
  }
  return *this;
}

std::optional<ReplacementFile> ReplacementFile::begin(const std::filesystem::path& requested, Status& status) {
  if (requested.filename().empty()) {
    status = Status::InvalidName;
    return std::nullopt;
  }
  std::filesystem::path target = resolvedTarget(requested);
  struct stat info {};
  bool exists = ::stat(target.c_str(), &info) == 0;
  // A folder, or a device, pipe or socket: renaming over it would put a plain file where
  // it was (as root even /dev/null), so it is refused.
  if (exists && !S_ISREG(info.st_mode)) {
    status = Status::AccessDenied;
    return std::nullopt;
  }
  // Renaming over a file only needs the folder's permission; a file the user may not
  // write is not replaced behind their back.
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    status = statusFromErrno(errno);
    return std::nullopt;
  }
  auto keepPermissions = [&](int fd) {
    if (exists) ::fchmod(fd, info.st_mode & 07777);
  };

  int fd = openUnnamed(target);
  if (fd >= 0) {
    keepPermissions(fd);
    status = Status::Ok;
    return ReplacementFile(target, {}, FileHandle(fd));
  }
  if (!unnamedFilesUnsupported(errno)) {
    status = statusFromErrno(errno);
    return std::nullopt;
  }
  std::filesystem::path hidden;
  status = makeHiddenName(
      target, [&](const std::filesystem::path& name) {
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0;
      },
      hidden);
  if (status != Status::Ok) return std::nullopt;
  keepPermissions(fd);
  return ReplacementFile(target, std::move(hidden), FileHandle(fd));
}

Status ReplacementFile::nameHiddenFile() {
  std::string procPath = "/proc/self/fd/" + std::to_string(file_.fd());
  return makeHiddenName(
      target_, [&](const std::filesystem::path& name) {
        int linked = ::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
#ifdef AT_EMPTY_PATH
        // Without /proc the descriptor itself can be linked (a privilege some processes have).
        if (linked != 0 && errno == ENOENT) linked = ::linkat(file_.fd(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
#endif
        return linked == 0;
      },
      hidden_);
}

Status ReplacementFile::commit() {
  if (!file_.isOpen() || committed_) return Status::IoError;
  // Taken before the rename: once the file is in place nothing may fail (allocate).
  const std::filesystem::path folder = folderOf(target_);
  Status status = file_.sync();
  if (status == Status::Ok && hidden_.empty()) status = nameHiddenFile();
  if (status == Status::Ok && ::rename(hidden_.c_str(), target_.c_str()) != 0) status = statusFromErrno(errno);
  if (status != Status::Ok) {
    abandon();
    return status;
  }
  hidden_.clear();
  committed_ = true;
  syncFolder(folder);
  return Status::Ok;
}

void ReplacementFile::abandon() {
  file_.close();
  if (!committed_ && !hidden_.empty()) ::unlink(hidden_.c_str());
  hidden_.clear();
}

}  // namespace qvorn::cfb
