#pragma once

// ZipArchive: the entries of a ZIP container held in memory (a mapped file), checked
// before any is read. The central directory is the index; each entry's local header
// must agree with it (name, method, and, without a data descriptor, CRC-32 and sizes),
// its data must lie inside the container before the directory, and no two entries may
// share a name (compared as the package does: without regard to case, '\' as '/') or
// overlap. ZIP64 sizes, offsets and counts are read; split archives and encrypted
// entries are refused.
//
// Reading streams an entry's inflated bytes to a sink in bounded chunks: nothing is
// held whole. The limits (zip_limits.h) bound every entry, the package's total and
// the ratio of inflated to compressed bytes; the CRC-32 and the size are checked when
// the entry ends. Every fault is a ZipError naming the entry and the reason.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zip/zip_limits.h"

namespace qvorn::zip {

class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ZipEntry {
  std::string name;  // as the central directory spells it
  std::uint64_t localOffset = 0;
  std::uint64_t dataOffset = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
};

class ZipArchive {
 public:
  // Reads and checks the directory of `bytes`, which must outlive the archive.
  ZipArchive(std::span<const std::uint8_t> bytes, ZipLimits limits = zipLimitsSetting());

  const std::vector<ZipEntry>& entries() const noexcept { return entries_; }
  // The entry whose name is `name` as part names compare (case-insensitive, '\' as '/',
  // a leading '/' ignored); null when there is none.
  const ZipEntry* find(std::string_view name) const;

  // Inflates the entry, handing its bytes to `sink` in chunks of at most 64 KiB; the
  // sink may throw to stop. Safe to call from several threads at once.
  void read(const ZipEntry& entry, const std::function<void(std::string_view)>& sink) const;
  // The whole entry, for small parts (bounded by the limits like any read).
  std::string readAll(const ZipEntry& entry) const;

  // The form of a name that find compares: lower case, '/' separators, no leading '/'.
  static std::string foldedName(std::string_view name);

 private:
  void readDirectory();
  void checkLocalHeader(ZipEntry& entry) const;
  void checkDescriptor(const ZipEntry& entry) const;
  void countInflated(const ZipEntry& entry, std::uint64_t produced, std::uint64_t more) const;

  std::span<const std::uint8_t> bytes_;
  ZipLimits limits_;
  std::uint64_t directoryStart_ = 0;  // where the central directory begins in bytes_
  std::vector<ZipEntry> entries_;
  std::vector<std::pair<std::string, std::size_t>> byName_;  // folded name -> entry, sorted
  mutable std::atomic<std::uint64_t> inflatedTotal_{0};
};

}  // namespace qvorn::zip
