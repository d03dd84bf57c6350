/*
 * Turns a plan of contents and directory entries into the bytes of a whole compound file, held in
 * memory. documentWithStreams makes the plan for the common case, and buildDocument sorts contents
 * into mini stream or regular sectors, numbers the sectors, and then writes header, FAT, mini FAT,
 * contents and directory. The sector lists in the result drive its offset helpers, which the
 * builder itself uses while writing, so those lists and the byte buffer have to be filled first.
 * Links and types in a plan are not checked, which lets a test describe an invalid directory.
 */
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

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/cfb/directory_order.h"
#include "platform/cfb/format.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::cfb::testing {

struct EntryPlan {
  std::u16string name;
  std::uint8_t type = 2;  // stream
  // The links are entry ids, that is indices into DocumentPlan::entries, and are written as given.
  std::uint32_t left = kNoStream;
  std::uint32_t right = kNoStream;
  std::uint32_t child = kNoStream;
  int content = -1;  // the stream content this entry holds; -1 for none
  // Ignored for entry 0, whose size is that of the mini stream.
  std::uint64_t size = 0;  // used when content is -1
};

struct DocumentPlan {
  int majorVersion = 3;
  // Each content's length decides where it is stored; its index here is also its index in
  // BuiltDocument::chains.
  std::vector<std::vector<std::uint8_t>> contents;
  std::vector<EntryPlan> entries;  // entries[0] is the root storage
  bool scatter = true;             // reverse and interleave the sectors of the streams
};

struct BuiltDocument {
  std::vector<std::uint8_t> bytes;
  // The default suits version 3 and lets a test that fills in only the bytes still use
  // sectorOffset.
  std::uint32_t sectorSize = 512;
  std::vector<std::uint32_t> fatSectors;
  std::vector<std::uint32_t> directorySectors;
  std::vector<std::uint32_t> miniFatSectors;
  // Mini sector numbers count within the mini stream and have their links in the mini FAT, so they
  // go with miniFatEntryOffset and not with fatEntryOffset or sectorOffset.
  std::vector<std::vector<std::uint32_t>> chains;  // per content: its sectors, or mini sectors

  // The header fills one sector-sized block before sector 0, which therefore starts at 512 in
  // version 3 and at 4096 in version 4. Widening comes before the addition so that large sector
  // numbers do not wrap.
  std::uint64_t sectorOffset(std::uint32_t sector) const { return (std::uint64_t{sector} + 1) * sectorSize; }
  std::uint64_t fatEntryOffset(std::uint32_t sector) const;
  std::uint64_t miniFatEntryOffset(std::uint32_t miniSector) const;
  std::uint64_t entryOffset(std::uint32_t id) const;

  std::uint32_t get32(std::uint64_t offset) const;
  void set16(std::uint64_t offset, std::uint16_t value);
  void set32(std::uint64_t offset, std::uint32_t value);
  void set64(std::uint64_t offset, std::uint64_t value);
};

BuiltDocument buildDocument(const DocumentPlan& plan);

// A root storage holding the named streams, linked as a chain of right siblings in
// name order (a valid, if unbalanced, search tree).
DocumentPlan documentWithStreams(int majorVersion,
                                 const std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>>& streams);

// Bytes 0, 1, 2, ... wrapping at 251, so that misplaced sectors show.
std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t salt = 0);

// ---- definitions (header-only, so that the tests of several folders can use them)


namespace detail {

// Rounds up, so 300 bytes in units of 64 give 5 and zero bytes give 0.
inline std::uint32_t sectorsFor(std::uint64_t bytes, std::uint32_t unit) {
  return static_cast<std::uint32_t>((bytes + unit - 1) / unit);
}

// Gives out sector numbers for the streams: in order, or reversed and dealt out in
// turn between the streams.
inline std::vector<std::vector<std::uint32_t>> allocate(const std::vector<std::uint32_t>& counts, std::uint32_t first,
                                                 bool scatter) {
  std::vector<std::vector<std::uint32_t>> chains(counts.size());
  std::uint32_t next = first;
  if (!scatter) {
    for (std::size_t i = 0; i < counts.size(); ++i) {
      for (std::uint32_t j = 0; j < counts[i]; ++j) chains[i].push_back(next++);
    }
    return chains;
  }
  // Each pass gives one sector to each stream that still needs one. Counts of 2 and 3 from sector
  // 10 on deal out 10, 12 and 11, 13, 14; reversed, the chains become 12, 10 and 14, 13, 11. A
  // pass that gives out nothing ends the loop, and a count of zero leaves an empty chain.
  std::vector<std::uint32_t> given(counts.size());
  for (bool more = true; more;) {
    more = false;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (given[i] < counts[i]) {
        chains[i].push_back(next++);
        ++given[i];
        more = true;
      }
    }
  }
  for (auto& chain : chains) std::reverse(chain.begin(), chain.end());
  return chains;
}

}  // namespace detail

inline std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t salt) {
  std::vector<std::uint8_t> bytes(count);
  // As 251 is prime, neighbouring sectors start on different values: each 512-byte sector begins
  // 10 further on, modulo 251. The sum is formed in size_t, so the salt does not wrap at 256.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((i + salt) % 251);
  return bytes;
}

// With 128 entries to a sector, the entry for sector 130 lies 8 bytes into the second FAT sector.
// The checked access throws for a sector that the FAT does not cover.
inline std::uint64_t BuiltDocument::fatEntryOffset(std::uint32_t sector) const {
  std::uint32_t perSector = sectorSize / 4;
  return sectorOffset(fatSectors.at(sector / perSector)) + 4 * (sector % perSector);
}

inline std::uint64_t BuiltDocument::miniFatEntryOffset(std::uint32_t miniSector) const {
  std::uint32_t perSector = sectorSize / 4;
  return sectorOffset(miniFatSectors.at(miniSector / perSector)) + 4 * (miniSector % perSector);
}

// Version 3 has four entries to a directory sector and version 4 has 32, so in version 3 id 5 is
// the second entry of the second directory sector.
inline std::uint64_t BuiltDocument::entryOffset(std::uint32_t id) const {
  std::uint32_t perSector = sectorSize / kDirectoryEntrySize;
  return sectorOffset(directorySectors.at(id / perSector)) + kDirectoryEntrySize * (id % perSector);
}

// These accessors do not check the offset: the value must lie wholly inside the bytes, which
// matters once a test has shortened them.
inline std::uint32_t BuiltDocument::get32(std::uint64_t offset) const { return load32(bytes.data() + offset); }
inline void BuiltDocument::set16(std::uint64_t offset, std::uint16_t value) { store16(bytes.data() + offset, value); }
inline void BuiltDocument::set32(std::uint64_t offset, std::uint32_t value) { store32(bytes.data() + offset, value); }
inline void BuiltDocument::set64(std::uint64_t offset, std::uint64_t value) { store64(bytes.data() + offset, value); }

inline BuiltDocument buildDocument(const DocumentPlan& plan) {
  BuiltDocument doc;
  doc.sectorSize = plan.majorVersion == 4 ? 4096 : 512;
  const std::uint32_t ss = doc.sectorSize;
  const std::uint32_t perFat = ss / 4;

  // Small contents go to the mini stream, the rest to regular sectors.
  std::vector<std::uint32_t> miniCounts, regularCounts;
  std::vector<bool> mini(plan.contents.size());
  for (std::size_t i = 0; i < plan.contents.size(); ++i) {
    // The comparison is strict, so a content of exactly the cutoff size goes to regular sectors.
    // An empty one counts as mini and takes no mini sector.
    mini[i] = plan.contents[i].size() < kMiniStreamCutoff;
    std::uint32_t count = detail::sectorsFor(plan.contents[i].size(), mini[i] ? kMiniSectorSize : ss);
    (mini[i] ? miniCounts : regularCounts).push_back(count);
    // A zero in the other list keeps both lists as long as the contents, so that index i means the
    // same content in each.
    if (!mini[i]) miniCounts.push_back(0);
    if (mini[i]) regularCounts.push_back(0);
  }
  std::uint32_t miniSectors = 0;
  for (std::uint32_t c : miniCounts) miniSectors += c;
  std::uint32_t directory = detail::sectorsFor(plan.entries.size() * kDirectoryEntrySize, ss);
  std::uint32_t miniFat = detail::sectorsFor(std::uint64_t{miniSectors} * 4, ss);
  std::uint32_t miniStream = detail::sectorsFor(std::uint64_t{miniSectors} * kMiniSectorSize, ss);
  std::uint32_t regular = 0;
  for (std::uint32_t c : regularCounts) regular += c;
  std::uint32_t others = directory + miniFat + miniStream + regular;
  // The FAT has to describe its own sectors too, so it grows until it covers them. With 128 other
  // sectors in version 3, one FAT sector is not enough for 129 entries, and two cover 130.
  std::uint32_t fat = 1;
  while (fat * perFat < others + fat) ++fat;
  // No DIFAT sectors are written, so the header's own list limits the FAT.
  if (fat > kHeaderDifatEntries) throw std::runtime_error("document too large for the test builder");
  std::uint32_t total = others + fat;

  // Entries for numbers beyond the end of the file keep this free marker.
  std::vector<std::uint32_t> table(std::size_t{fat} * perFat, kFreeSector);
  auto link = [&table](const std::vector<std::uint32_t>& chain) {
    for (std::size_t i = 0; i < chain.size(); ++i) table[chain[i]] = i + 1 < chain.size() ? chain[i + 1] : kEndOfChain;
  };
  std::uint32_t next = 0;
  // Hands out consecutive numbers; the order of the calls is what fixes the layout of the file.
  auto run = [&next](std::uint32_t count) {
    std::vector<std::uint32_t> chain;
    for (std::uint32_t i = 0; i < count; ++i) chain.push_back(next++);
    return chain;
  };
  // The regular streams come last, so that a file can be cut inside its last stream.
  doc.fatSectors = run(fat);
  doc.directorySectors = run(directory);
  doc.miniFatSectors = run(miniFat);
  std::vector<std::uint32_t> miniStreamSectors = run(miniStream);
  // allocate counts on from a copy of next, which is not advanced. That is sound only because
  // nothing is numbered after the regular streams.
  auto regularChains = detail::allocate(regularCounts, next, plan.scatter);
  // Mini sectors are numbered from 0, since they count within the mini stream.
  auto miniChains = detail::allocate(miniCounts, 0, plan.scatter);
  link(doc.directorySectors);
  link(doc.miniFatSectors);
  link(miniStreamSectors);
  for (const auto& chain : regularChains) link(chain);
  // FAT sectors belong to no chain and carry a marker of their own instead.
  for (std::uint32_t s : doc.fatSectors) table[s] = kFatSector;
  for (std::size_t i = 0; i < plan.contents.size(); ++i) doc.chains.push_back(mini[i] ? miniChains[i] : regularChains[i]);

  // One block more than there are sectors, for the header. The zero fill supplies the padding and
  // the terminators of names.
  doc.bytes.assign(std::size_t{total + 1} * ss, 0);
  std::uint8_t* h = doc.bytes.data();
  std::memcpy(h, kSignature.data(), kSignature.size());
  store16(h + header::kMinorVersion, kMinorVersion);
  store16(h + header::kMajorVersion, static_cast<std::uint16_t>(plan.majorVersion));
  store16(h + header::kByteOrder, kByteOrderMark);
  store16(h + header::kSectorShift, plan.majorVersion == 4 ? 12 : 9);
  store16(h + header::kMiniSectorShift, kMiniSectorShift);
  // The format requires this count to be zero in version 3.
  store32(h + header::kDirectorySectorCount, plan.majorVersion == 4 ? directory : 0);
  store32(h + header::kFatSectorCount, fat);
  store32(h + header::kFirstDirectorySector, doc.directorySectors.front());
  store32(h + header::kMiniStreamCutoff, kMiniStreamCutoff);
  store32(h + header::kFirstMiniFatSector, miniFat ? doc.miniFatSectors.front() : kEndOfChain);
  store32(h + header::kMiniFatSectorCount, miniFat);
  store32(h + header::kFirstDifatSector, kEndOfChain);
  for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i) {
    store32(h + header::kDifat + 4 * i, i < fat ? doc.fatSectors[i] : kFreeSector);
  }
  for (std::size_t i = 0; i < table.size(); ++i) store32(doc.bytes.data() + doc.fatEntryOffset(static_cast<std::uint32_t>(i)), table[i]);

  std::vector<std::uint32_t> miniTable(std::size_t{miniFat} * perFat, kFreeSector);
  for (std::size_t i = 0; i < plan.contents.size(); ++i) {
    if (!mini[i]) continue;
    const auto& chain = doc.chains[i];
    for (std::size_t j = 0; j < chain.size(); ++j) miniTable[chain[j]] = j + 1 < chain.size() ? chain[j + 1] : kEndOfChain;
  }
  for (std::size_t i = 0; i < miniTable.size(); ++i) doc.set32(doc.miniFatEntryOffset(static_cast<std::uint32_t>(i)), miniTable[i]);

  for (std::size_t i = 0; i < plan.contents.size(); ++i) {
    const auto& content = plan.contents[i];
    std::uint32_t unit = mini[i] ? kMiniSectorSize : ss;
    for (std::size_t j = 0; j < doc.chains[i].size(); ++j) {
      std::uint64_t offset;
      if (mini[i]) {
        std::uint64_t inMini = std::uint64_t{doc.chains[i][j]} * kMiniSectorSize;
        // In version 3, mini sector 9 begins at byte 576 of the mini stream, which is byte 64 of
        // its second sector. Sector sizes are multiples of 64, so a mini sector does not straddle
        // two sectors.
        offset = doc.sectorOffset(miniStreamSectors[inMini / ss]) + inMini % ss;
      } else {
        offset = doc.sectorOffset(doc.chains[i][j]);
      }
      // The last piece may be short: of 300 bytes the fifth mini sector gets 44. The counts were
      // rounded up, so the subtraction cannot go below zero.
      std::size_t length = std::min<std::size_t>(unit, content.size() - j * unit);
      std::memcpy(doc.bytes.data() + offset, content.data() + j * unit, length);
    }
  }

  // Covers the unused slots that fill up the last directory sector as well. Their links must be
  // set too, because a zero link would point to the root.
  for (std::uint32_t id = 0; id < directory * (ss / kDirectoryEntrySize); ++id) {
    std::uint8_t* e = doc.bytes.data() + doc.entryOffset(id);
    store32(e + entry::kLeft, kNoStream);
    store32(e + entry::kRight, kNoStream);
    store32(e + entry::kChild, kNoStream);
    if (id >= plan.entries.size()) continue;
    const EntryPlan& entryPlan = plan.entries[id];
    // The name is not checked for length; more than 31 units would leave no room for the
    // terminator in the 64-byte field.
    for (std::size_t k = 0; k < entryPlan.name.size(); ++k) store16(e + entry::kName + 2 * k, entryPlan.name[k]);
    // The length is in bytes and includes the terminator: "Small" gives 12.
    store16(e + entry::kNameLength, static_cast<std::uint16_t>(2 * (entryPlan.name.size() + 1)));
    e[entry::kType] = entryPlan.type;
    // All entries are black whatever the shape of the tree, so these documents keep search order
    // but not the balance of a red-black tree.
    e[entry::kColor] = 1;
    store32(e + entry::kLeft, entryPlan.left);
    store32(e + entry::kRight, entryPlan.right);
    store32(e + entry::kChild, entryPlan.child);
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = entryPlan.size;
    // The root's start and size describe the mini stream and override the plan: 5 mini sectors
    // give a size of 320.
    if (id == 0) {
      start = miniStream ? miniStreamSectors.front() : kEndOfChain;
      size = std::uint64_t{miniSectors} * kMiniSectorSize;
    } else if (entryPlan.content >= 0) {
      const auto& chain = doc.chains[static_cast<std::size_t>(entryPlan.content)];
      // An empty content has no first sector, so its entry starts with the end marker.
      start = chain.empty() ? kEndOfChain : chain.front();
      size = plan.contents[static_cast<std::size_t>(entryPlan.content)].size();
    }
    store32(e + entry::kStartSector, start);
    store64(e + entry::kSize, size);
  }
  return doc;
}

inline DocumentPlan documentWithStreams(int majorVersion,
                                 const std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>>& streams) {
  DocumentPlan plan;
  plan.majorVersion = majorVersion;
  plan.entries.push_back(EntryPlan{u"Root Entry", 5});
  std::vector<std::size_t> order(streams.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices and not the streams themselves, so that contents and entry ids keep the caller's
  // order.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return compareElementNames(streams[a].first, streams[b].first) < 0;
  });
  for (std::size_t i = 0; i < streams.size(); ++i) {
    plan.contents.push_back(streams[i].second);
    EntryPlan entryPlan{streams[i].first, 2};
    entryPlan.content = static_cast<int>(i);
    plan.entries.push_back(entryPlan);
  }
  // Entry ids follow the given order; the links follow name order.
  for (std::size_t k = 0; k + 1 < order.size(); ++k) plan.entries[order[k] + 1].right = static_cast<std::uint32_t>(order[k + 1] + 1);
  // Entry ids are one above stream indices because the root is entry 0. For Workbook and then
  // Small the name order is Small, Workbook, so the root's child is 2 and entry 2 has 1 on its
  // right. Without streams the root keeps no child.
  if (!order.empty()) plan.entries[0].child = static_cast<std::uint32_t>(order[0] + 1);
  return plan;
}

}  // namespace qvorn::cfb::testing
