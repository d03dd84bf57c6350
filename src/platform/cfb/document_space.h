#pragma once

// The file of a compound document being written: stream data goes into it as it is
// written, in sectors handed out here in the order streams need them, and the
// allocation tables and directory follow the data at commit. The file is a
// ReplacementFile, so the target changes only at commit. Changes after a commit go to a
// fresh file that starts as a copy of the committed data, so the committed document
// stays as it was until the next commit.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/cfb/replacement_file.h"
#include "platform/cfb/status.h"

namespace qvorn::cfb {

inline constexpr std::uint32_t kWriteSectorShift = 9;
inline constexpr std::uint32_t kWriteSectorSize = 1u << kWriteSectorShift;

class DocumentSpace {
 public:
  DocumentSpace(std::filesystem::path target, ReplacementFile file)
      : target_(std::move(target)), file_(std::move(file)) {}

  // To be called before anything is written: after a commit it moves to a fresh file.
  // Fails for good once a commit or a write has failed.
  Status prepareForChange();
  // True when a change needs no preparation: nothing has failed and nothing is committed.
  bool readyForChange() const { return failure_ == Status::Ok && !file_->committed(); }

  // Hands out count consecutive sectors after all given so far; nothing when the
  // format's sector numbers would run out.
  std::optional<std::uint32_t> allocate(std::uint32_t count);
  std::uint32_t sectorsUsed() const { return sectorsUsed_; }

  static std::uint64_t sectorOffset(std::uint32_t sector) {
    return (static_cast<std::uint64_t>(sector) + 1) << kWriteSectorShift;
  }
  Status writeAt(std::uint64_t offset, const void* bytes, std::size_t count);
  // Lets the system start writing [offset, offset + count) to the disk now, so that the
  // flush at commit has little left to wait for. Only a hint: errors show at commit.
  void startWriteback(std::uint64_t offset, std::uint64_t count);
  // Sectors handed out but not yet written read as zeros.
  void readAt(std::uint64_t offset, void* bytes, std::size_t count) const;

  // Flushes the file and puts it in the target's place.
  Status commit();
  // Gives up on the file after a failure (status, which is answered); the target keeps
  // its content and every later change fails with the same status.
  Status fail(Status status);

 private:
  std::filesystem::path target_;
  std::optional<ReplacementFile> file_;
  std::uint32_t sectorsUsed_ = 0;
  Status failure_ = Status::Ok;
};

}  // namespace qvorn::cfb
