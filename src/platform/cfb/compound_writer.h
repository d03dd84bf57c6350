#pragma once

// Writing a new version 3 compound file (512-byte sectors) holding a root storage and
// the streams created in it. Nothing reaches the disk's view of the target before
// commit: stream bytes are kept in memory, and commit lays the whole document out in a
// new file beside the target and renames it over the target. Abandoning the writer, or
// a commit that fails, leaves an existing target as it was and no new file behind.
//
// Layout: the FAT, the DIFAT sectors (when the FAT has more than 109 sectors), the
// directory, the mini FAT, the mini stream (all streams under 4096 bytes, in 64-byte
// mini sectors) and then each larger stream in consecutive sectors.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/cfb/replacement_file.h"
#include "platform/cfb/status.h"
#include "platform/cfb/stream_writer.h"

namespace qvorn::cfb {

class CompoundWriter {
 public:
  // Checks that the document can be created (the folder exists and takes a new file,
  // the target is not a folder); the target itself is not touched.
  static std::unique_ptr<CompoundWriter> create(const std::filesystem::path& target, Status& status);

  CompoundWriter(const CompoundWriter&) = delete;
  CompoundWriter& operator=(const CompoundWriter&) = delete;
  ~CompoundWriter() = default;  // abandons what was not committed

  // A stream in the root storage; one of the same name (compared as the format
  // compares names) is emptied and reused. Null with InvalidName for a name the format
  // cannot hold. The stream lives as long as the writer.
  StreamWriter* createStream(std::u16string_view name, Status& status);

  // Writes the document and puts it in the target's place. May be called again after
  // further writes; each commit replaces the target as a whole.
  Status commit();

 private:
  CompoundWriter(std::filesystem::path target, ReplacementFile replacement);

  Status writeDocument(FileHandle& file) const;

  std::filesystem::path target_;
  std::optional<ReplacementFile> replacement_;
  std::vector<std::unique_ptr<StreamWriter>> streams_;
};

}  // namespace qvorn::cfb
