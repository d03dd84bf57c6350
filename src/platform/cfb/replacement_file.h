#pragma once

// A file written beside its target and renamed over it once it is complete. Until then
// the target keeps its old content, a reader of it never sees a half-written file, and
// a write that is abandoned or fails removes the new file again.

#include <filesystem>
#include <optional>

#include "platform/cfb/file_handle.h"
#include "platform/cfb/status.h"

namespace qvorn::cfb {

class ReplacementFile {
 public:
  // Creates the new, empty file in the target's folder. Fails when the folder is missing
  // or not writable, or when the target is a folder.
  static std::optional<ReplacementFile> begin(const std::filesystem::path& target, Status& status);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() { abandon(); }

  FileHandle& file() { return file_; }
  const FileHandle& file() const { return file_; }
  const std::filesystem::path& temporaryPath() const { return temporary_; }

  // Flushes the new file to the disk and renames it over the target. On failure the new
  // file is removed and the target is left as it was. The handle stays open on what is
  // now the target's content.
  Status commit();
  bool committed() const { return committed_; }
  // Closes and removes the new file; the target is not touched.
  void abandon();

 private:
  ReplacementFile(std::filesystem::path target, std::filesystem::path temporary, FileHandle file);

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  FileHandle file_;
  bool committed_ = false;
};

}  // namespace qvorn::cfb
