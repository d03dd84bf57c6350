#pragma once

// A file written beside its target and renamed over it once it is complete. Until then
// the target keeps its old content, a reader of it never sees a half-written file, and
// a write that is abandoned or fails leaves nothing behind.
//
// Where the file system allows it the new file has no name until commit, so even a
// process killed in the middle of a write leaves no stray file; elsewhere it is a hidden
// file beside the target, removed again on failure. The new file takes the target's
// permissions, and a target that is a symbolic link has the file it names replaced.

#include <filesystem>
#include <optional>

#include "platform/cfb/file_handle.h"
#include "platform/cfb/status.h"

namespace qvorn::cfb {

class ReplacementFile {
 public:
  // Creates the new, empty file in the target's folder. Fails when the folder is missing
  // or not writable, when the target is a folder, or when it is a file we may not write.
  static std::optional<ReplacementFile> begin(const std::filesystem::path& target, Status& status);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() { abandon(); }

  FileHandle& file() { return file_; }
  const FileHandle& file() const { return file_; }

  // Flushes the new file to the disk and renames it over the target. On failure the new
  // file is removed and the target is left as it was. The handle stays open on what is
  // now the target's content.
  Status commit();
  bool committed() const { return committed_; }
  // Closes and removes the new file; the target is not touched.
  void abandon();

 private:
  ReplacementFile(std::filesystem::path target, std::filesystem::path hidden, FileHandle file);
  // Gives the unnamed file its hidden name beside the target.
  Status nameHiddenFile();

  std::filesystem::path target_;
  std::filesystem::path hidden_;  // the new file's name; empty while it has none
  FileHandle file_;
  bool committed_ = false;
};

}  // namespace qvorn::cfb
