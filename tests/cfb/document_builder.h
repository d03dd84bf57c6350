#pragma once

// Compound files assembled by the tests, independently of the production writer, with
// every part where the test says: version 3 or 4, sectors in reverse and interleaved
// order so that chains jump about, and directory entries with any links, types and
// sizes. The result records where each structure lies, so that a test can damage one
// field and show how the reader answers.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/cfb/format.h"

namespace qvorn::cfb::testing {

struct EntrySpec {
  std::u16string name;
  std::uint8_t type = 2;  // stream
  std::uint32_t left = kNoStream;
  std::uint32_t right = kNoStream;
  std::uint32_t child = kNoStream;
  int content = -1;  // the stream content this entry holds; -1 for none
  std::uint64_t size = 0;  // used when content is -1
};

struct DocumentSpec {
  int majorVersion = 3;
  std::vector<std::vector<std::uint8_t>> contents;
  std::vector<EntrySpec> entries;  // entries[0] is the root storage
  bool scatter = true;             // reverse and interleave the sectors of the streams
};

struct BuiltDocument {
  std::vector<std::uint8_t> bytes;
  std::uint32_t sectorSize = 512;
  std::vector<std::uint32_t> fatSectors;
  std::vector<std::uint32_t> directorySectors;
  std::vector<std::uint32_t> miniFatSectors;
  std::vector<std::vector<std::uint32_t>> chains;  // per content: its sectors, or mini sectors

  std::uint64_t sectorOffset(std::uint32_t sector) const { return (std::uint64_t{sector} + 1) * sectorSize; }
  std::uint64_t fatEntryOffset(std::uint32_t sector) const;
  std::uint64_t miniFatEntryOffset(std::uint32_t miniSector) const;
  std::uint64_t entryOffset(std::uint32_t id) const;

  std::uint32_t get32(std::uint64_t offset) const;
  void set16(std::uint64_t offset, std::uint16_t value);
  void set32(std::uint64_t offset, std::uint32_t value);
  void set64(std::uint64_t offset, std::uint64_t value);
};

BuiltDocument buildDocument(const DocumentSpec& spec);

// A root storage holding the named streams, linked as a chain of right siblings in
// name order (a valid, if unbalanced, search tree).
DocumentSpec documentWithStreams(int majorVersion,
                                 const std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>>& streams);

// Bytes 0, 1, 2, ... wrapping at 251, so that misplaced sectors show.
std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t salt = 0);

}  // namespace qvorn::cfb::testing
