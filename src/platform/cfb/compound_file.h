#pragma once

// Reading a compound file: the header, the allocation tables and the directory are
// loaded and checked when the file is opened; a stream's sector chain when the stream is
// opened. Every sector number, chain and size is checked against the file, so a damaged
// or hostile file gives Status::Corrupt, never a read outside the file, a loop without
// end or an allocation larger than the file justifies.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cfb/file_handle.h"
#include "platform/cfb/format.h"
#include "platform/cfb/status.h"
#include "platform/cfb/stream_reader.h"

namespace qvorn::cfb {

// One storage or stream of the directory.
struct DirectoryEntry {
  std::uint32_t id = 0;  // its index in the directory
  std::u16string name;
  EntryType type = EntryType::Unallocated;
  std::uint64_t size = 0;
  std::uint32_t startSector = kEndOfChain;
};

// True when the file starts with the compound file signature.
bool hasCompoundSignature(const FileHandle& file);

class CompoundFile {
 public:
  static std::unique_ptr<CompoundFile> open(std::shared_ptr<const FileHandle> file, Status& status);
  static std::unique_ptr<CompoundFile> open(const std::filesystem::path& path, Status& status);

  // The storages and streams directly inside the root storage, in the order of the
  // directory's tree (the order an enumeration of the root lists them).
  const std::vector<DirectoryEntry>& rootElements() const { return rootElements_; }

  // Opens a stream element; answers nothing (with the reason in status) when the
  // element is not a stream or its chain or size does not hold up.
  std::optional<StreamReader> openStream(const DirectoryEntry& entry, Status& status) const;

  std::uint16_t majorVersion() const { return majorVersion_; }
  std::uint32_t sectorSize() const { return sectorSize_; }

 private:
  struct RawEntry;
  struct MiniStream;
  class Loader;

  CompoundFile() = default;

  std::vector<Extent> regularExtents(std::uint32_t first, std::uint64_t size) const;
  std::vector<Extent> miniExtents(std::uint32_t first, std::uint64_t size) const;
  const MiniStream& miniStream() const;
  std::uint32_t nextSector(std::uint32_t sector) const;
  std::uint64_t sectorOffset(std::uint32_t sector) const {
    return (static_cast<std::uint64_t>(sector) + 1) << sectorShift_;
  }

  std::shared_ptr<const FileHandle> file_;
  std::uint16_t majorVersion_ = 3;
  std::uint32_t sectorShift_ = 9;
  std::uint32_t sectorSize_ = 512;
  std::uint32_t sectorCount_ = 0;  // sectors the file holds, the last one perhaps in part
  std::vector<std::uint32_t> fat_;
  std::uint32_t firstMiniFatSector_ = kEndOfChain;
  DirectoryEntry root_;
  std::vector<DirectoryEntry> rootElements_;
  mutable std::shared_ptr<const MiniStream> miniStream_;
};

}  // namespace qvorn::cfb
