#pragma once

// Writing a new version 3 compound file (512-byte sectors) holding a root storage and
// the streams created in it. The document is built in a new file beside the target and
// renamed over it at commit; until then the target keeps its content, and abandoning
// the writer, or a failure, leaves the target as it was and no new file behind.
//
// Layout: stream data first, in the order it was written (each stream's sectors in
// extents of 256 KiB), then the mini stream (every stream under 4096 bytes, in 64-byte
// mini sectors), the mini FAT, the directory, the FAT and, past 109 FAT sectors, the
// DIFAT sectors.

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/cfb/document_space.h"
#include "platform/cfb/status.h"
#include "platform/cfb/stream_writer.h"

namespace qvorn::cfb {

class CompoundWriter {
 public:
  // Creates the new file beside the target (the folder must exist and take a new
  // file, and the target must not be a folder); the target itself is not touched.
  static std::unique_ptr<CompoundWriter> create(const std::filesystem::path& target, Status& status);

  CompoundWriter(const CompoundWriter&) = delete;
  CompoundWriter& operator=(const CompoundWriter&) = delete;
  ~CompoundWriter() = default;  // abandons what was not committed

  // A stream in the root storage; one of the same name (compared as the format
  // compares names) is emptied and reused. Null with InvalidName for a name the format
  // cannot hold. The stream lives as long as the writer.
  StreamWriter* createStream(std::u16string_view name, Status& status);

  // Writes the tables and the directory and puts the document in the target's place.
  // Writing may go on afterwards; a later commit replaces the target again.
  Status commit();

 private:
  explicit CompoundWriter(DocumentSpace space) : space_(std::move(space)) {}

  Status writeTables();

  DocumentSpace space_;
  std::vector<std::unique_ptr<StreamWriter>> streams_;
};

}  // namespace qvorn::cfb
