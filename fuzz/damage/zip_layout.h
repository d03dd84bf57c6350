#pragma once

// Where a ZIP container's headers lie, read leniently for damaging (the package reader
// has its own, strict parser): the end record, and each central record with the local
// header it names.

#include <optional>
#include <string>

#include "damage_bytes.h"

namespace qvorn::fuzz {

struct ZipEntryLayout {
  std::size_t central;    // of its central directory record
  std::size_t local;      // of its local header
  std::size_t data;       // of its compressed bytes
  std::uint16_t method;   // 0 stored, 8 deflated
  std::uint32_t compressedSize;
  std::uint32_t size;
  std::string name;
};

struct ZipLayout {
  std::size_t end;        // of the end of central directory record
  std::vector<ZipEntryLayout> entries;
};

// Offsets of the fields damaged, from the start of each header.
inline constexpr std::size_t kLocalCompressedSize = 18, kLocalSize = 22, kLocalNameLength = 26;
inline constexpr std::size_t kCentralCompressedSize = 20, kCentralSize = 24, kCentralLocalOffset = 42;
inline constexpr std::size_t kEndEntriesHere = 8, kEndEntries = 10, kEndDirectorySize = 12, kEndDirectoryOffset = 16;

inline bool isZip(const Bytes& file) {
  return file.size() >= 4 && file[0] == 'P' && file[1] == 'K' && file[2] == 3 && file[3] == 4;
}

// The layout of FILE, or none when it has no end record or its directory does not hold
// together (every header and name inside the file).
std::optional<ZipLayout> zipLayout(const Bytes& file);

// The entry's bytes, inflated (at most LIMIT of them); none when they do not inflate.
std::optional<std::string> entryBytes(const Bytes& file, const ZipEntryLayout& entry, std::size_t limit);

}  // namespace qvorn::fuzz
