#pragma once

// ZipPackage: the ZIP framing of a package, written front to back into one file. Each
// entry's compressed bytes are handed over as they are made; its local header is
// written first with the sizes left open and completed in place once the entry ends, so
// no data descriptors are needed and nothing of an entry is held in memory. ZIP64
// records are used where the format needs them: an entry said to possibly pass 4 GiB
// gets a ZIP64 local header, and the central directory gets ZIP64 fields for sizes and
// offsets past 4 GiB and a ZIP64 end record when the package needs one.
//
// Only the framing: the deflate data comes from the caller (part_stream.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cfb/file_handle.h"

namespace qvorn::xlsx {

class ZipPackage {
 public:
  // `dosTime`: the entries' modification time as the format keeps it (date << 16 | time).
  ZipPackage(cfb::FileHandle& file, std::uint32_t dosTime);

  // Starts the next entry (deflated). `mayPassFourGiB` asks for a ZIP64 local header.
  void beginEntry(std::string_view name, bool mayPassFourGiB);
  // The next compressed bytes of the open entry.
  void writeData(std::string_view compressed);
  // Ends the open entry: its CRC-32 and uncompressed size.
  void endEntry(std::uint32_t crc, std::uint64_t uncompressedSize);
  // The central directory and the end records; the file is complete after this.
  void finish();

  // A DOS date and time from seconds since 1970 (UTC), clamped to the years 1980-2107.
  static std::uint32_t dosTimeOf(std::int64_t seconds);

 private:
  struct Entry {
    std::string name;
    std::uint64_t headerOffset;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t crc = 0;
    bool zip64Local = false;
  };
  void append(std::string_view bytes);
  void flush();
  void writeCentralEntry(const Entry& entry);

  cfb::FileHandle& file_;
  std::uint32_t dosTime_;
  std::string buffer_;        // bytes not yet written, starting at flushed_
  std::uint64_t flushed_ = 0;  // bytes written to the file
  std::vector<Entry> entries_;
  bool open_ = false;
};

}  // namespace qvorn::xlsx
