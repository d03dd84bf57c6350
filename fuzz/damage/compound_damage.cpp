#include "compound_damage.h"

#include <algorithm>
#include <set>

namespace qvorn::fuzz {
namespace {

constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kHeaderDifat = 0x4C;

// What the header, the FAT (by the header's DIFAT entries), the directory and the mini
// FAT say, with where each entry lies in the file.
struct Layout {
  std::size_t sectorSize = 512;
  std::vector<std::size_t> fatPositions;
  std::vector<std::uint32_t> fat;
  std::vector<std::uint32_t> fatSectors;
  std::vector<std::size_t> entries;  // positions of the directory entries
  std::vector<std::size_t> miniFatPositions;

  std::size_t offset(std::uint32_t sector) const { return (static_cast<std::size_t>(sector) + 1) * sectorSize; }

  std::vector<std::uint32_t> chain(std::uint32_t start) const {
    std::vector<std::uint32_t> found;
    std::set<std::uint32_t> seen;
    while (start < fat.size() && seen.insert(start).second) {
      found.push_back(start);
      start = fat[start];
    }
    return found;
  }
};

bool layoutOf(const Bytes& file, Layout& layout) {
  if (!isCompoundFile(file) || file.size() < 512) return false;
  auto shift = getField(file, 0x1E, 2);
  if (shift != 9 && shift != 12) return false;
  layout.sectorSize = std::size_t{1} << shift;
  std::size_t fatCount = std::min<std::size_t>(getField(file, 0x2C, 4), 109);
  for (std::size_t i = 0; i < fatCount; ++i) {
    auto sector = static_cast<std::uint32_t>(getField(file, kHeaderDifat + 4 * i, 4));
    if (sector >= 0xFFFFFFFA) continue;
    layout.fatSectors.push_back(sector);
    for (std::size_t k = 0; k < layout.sectorSize / 4; ++k) {
      std::size_t pos = layout.offset(sector) + 4 * k;
      if (pos + 4 > file.size()) break;
      layout.fatPositions.push_back(pos);
      layout.fat.push_back(static_cast<std::uint32_t>(getField(file, pos, 4)));
    }
  }
  for (std::uint32_t sector : layout.chain(static_cast<std::uint32_t>(getField(file, 0x30, 4)))) {
    for (std::size_t k = 0; k < layout.sectorSize / 128; ++k) {
      std::size_t pos = layout.offset(sector) + 128 * k;
      if (pos + 128 <= file.size()) layout.entries.push_back(pos);
    }
  }
  for (std::uint32_t sector : layout.chain(static_cast<std::uint32_t>(getField(file, 0x3C, 4)))) {
    for (std::size_t k = 0; k < layout.sectorSize / 4; ++k) {
      std::size_t pos = layout.offset(sector) + 4 * k;
      if (pos + 4 <= file.size()) layout.miniFatPositions.push_back(pos);
    }
  }
  return !layout.fat.empty();
}

// The directory entries in use (storages, streams, the root).
std::vector<std::size_t> usedEntries(const Bytes& file, const Layout& layout) {
  std::vector<std::size_t> used;
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    std::uint8_t type = file[layout.entries[i] + 66];
    if (type == 1 || type == 2 || type == 5) used.push_back(i);
  }
  return used;
}

bool sectorShift(Bytes& file, Rng& rng, const Layout&) {
  switch (rng() % 3) {
    case 0: {
      const std::vector<std::uint64_t> values{0, 7, 8, 10, 12, 13, 16, 31, 0xFFFF};
      putField(file, 0x1E, 2, pickOne(rng, values));
      return true;
    }
    case 1: {
      const std::vector<std::uint64_t> values{0, 5, 9, 12, 20, 0xFFFF};
      putField(file, 0x20, 2, pickOne(rng, values));
      return true;
    }
    default: {  // every sector moved on or back a few bytes
      const std::vector<std::size_t> shifts{1, 4, 64, 511, 513};
      std::size_t by = pickOne(rng, shifts);
      if (rng() % 2) {
        file.insert(file.begin() + 512, by, 0);
      } else if (file.size() > 512 + by) {
        file.erase(file.begin() + 512, file.begin() + 512 + static_cast<long>(by));
      }
      return true;
    }
  }
}

// A random chain: the directory's or a stream's.
std::vector<std::uint32_t> someChain(const Bytes& file, Rng& rng, const Layout& layout) {
  auto used = usedEntries(file, layout);
  std::vector<std::uint32_t> chain;
  if (!used.empty() && rng() % 4) {
    chain = layout.chain(static_cast<std::uint32_t>(getField(file, layout.entries[pickOne(rng, used)] + 116, 4)));
  }
  return chain.empty() ? layout.chain(static_cast<std::uint32_t>(getField(file, 0x30, 4))) : chain;
}

bool fatLoop(Bytes& file, Rng& rng, const Layout& layout) {
  auto chain = someChain(file, rng, layout);
  if (chain.empty()) return false;
  std::uint32_t at = pickOne(rng, chain);
  putField(file, layout.fatPositions[at], 4, rng() % 2 ? chain.front() : at);
  return true;
}

bool fatOutOfRange(Bytes& file, Rng& rng, const Layout& layout) {
  const std::vector<std::uint64_t> values{layout.fat.size(), layout.fat.size() + 1, 0x7FFFFFFF, 0xFFFFFFFA,
                                          0xFFFFFFFB, kFatSector, kDifatSector, kFree};
  auto used = usedEntries(file, layout);
  if (!used.empty() && rng() % 3 == 0) {
    putField(file, layout.entries[pickOne(rng, used)] + 116, 4, pickOne(rng, values));
    return true;
  }
  auto chain = someChain(file, rng, layout);
  if (chain.empty()) return false;
  putField(file, layout.fatPositions[pickOne(rng, chain)], 4, pickOne(rng, values));
  return true;
}

bool difat(Bytes& file, Rng& rng, const Layout& layout) {
  std::uint32_t first = layout.fatSectors.empty() ? 0 : layout.fatSectors.front();
  switch (rng() % 6) {
    case 0:  // the DIFAT chain into a FAT sector, once or endlessly counted
      putField(file, 0x44, 4, first);
      putField(file, 0x48, 4, rng() % 2 ? 1 : 0xFFFF);
      break;
    case 1:
      putField(file, 0x48, 4, rng() % 2 ? 1 : 0x7FFFFFFF);
      break;
    case 2:
      putField(file, kHeaderDifat + 4 * below(rng, std::max<std::size_t>(layout.fatSectors.size(), 1)), 4,
               rng() % 2 ? 0x7FFFFFF0 : layout.fat.size() + 1);
      break;
    case 3:  // a directory sector taken for a FAT sector
      putField(file, kHeaderDifat, 4, getField(file, 0x30, 4));
      break;
    case 4:  // one FAT sector twice
      putField(file, kHeaderDifat + 4, 4, first);
      putField(file, 0x2C, 4, std::max<std::uint64_t>(2, getField(file, 0x2C, 4)));
      break;
    default:
      putField(file, 0x2C, 4, 0x80000000u);
  }
  return true;
}

bool directoryCycle(Bytes& file, Rng& rng, const Layout& layout) {
  auto used = usedEntries(file, layout);
  if (used.empty()) return false;
  std::size_t at = pickOne(rng, used);
  if (used.size() > 1 && rng() % 3 == 0) {  // two entries each other's sibling
    std::size_t other = pickOne(rng, used);
    if (other == at) other = used[(std::find(used.begin(), used.end(), at) - used.begin() + 1) % used.size()];
    putField(file, layout.entries[at] + 72, 4, other);
    putField(file, layout.entries[other] + 72, 4, at);
    return true;
  }
  const std::vector<std::size_t> fields{68, 72, 76};
  const std::vector<std::uint64_t> targets{at, 0, used.back(), layout.entries.size() + 5, 0x7FFFFFFF};
  putField(file, layout.entries[at] + pickOne(rng, fields), 4, pickOne(rng, targets));
  return true;
}

bool streamSize(Bytes& file, Rng& rng, const Layout& layout) {
  auto used = usedEntries(file, layout);
  if (used.empty()) return false;
  std::size_t pos = layout.entries[pickOne(rng, used)];
  std::uint64_t size = getField(file, pos + 120, 4);
  const std::vector<std::uint64_t> values{0, 1, size ? size - 1 : 0, size + 1, size * 2, 0x7FFFFFFF, 0xFFFFFFFF,
                                          4095, 4096, size + layout.sectorSize};
  putField(file, pos + 120, 4, pickOne(rng, values));
  if (rng() % 5 == 0) putField(file, pos + 124, 4, 1);
  return true;
}

bool duplicateName(Bytes& file, Rng& rng, const Layout& layout) {
  auto used = usedEntries(file, layout);
  std::vector<std::size_t> named;
  for (std::size_t i : used) {
    if (file[layout.entries[i] + 66] != 5) named.push_back(i);
  }
  if (named.empty()) return false;
  std::size_t source = pickOne(rng, named);
  std::vector<std::size_t> free;
  for (std::size_t i = 1; i < layout.entries.size(); ++i) {
    if (file[layout.entries[i] + 66] == 0) free.push_back(i);
  }
  std::size_t from = layout.entries[source];
  if (!free.empty() && rng() % 2) {  // a second stream of the name, linked in beside the first
    std::size_t slot = pickOne(rng, free), to = layout.entries[slot];
    std::copy(file.begin() + static_cast<long>(from), file.begin() + static_cast<long>(from + 128),
              file.begin() + static_cast<long>(to));
    for (std::size_t field : {68, 72, 76}) putField(file, to + field, 4, kNoStream);
    putField(file, to + 116, 4, rng() % 2 ? 0 : getField(file, from + 116, 4));
    putField(file, from + 72, 4, slot);
    return true;
  }
  std::size_t other = pickOne(rng, named);
  if (other == source) return false;
  std::copy(file.begin() + static_cast<long>(from), file.begin() + static_cast<long>(from + 66),
            file.begin() + static_cast<long>(layout.entries[other]));
  return true;
}

bool miniFat(Bytes& file, Rng& rng, const Layout& layout) {
  if (layout.miniFatPositions.empty()) return false;
  std::size_t at = below(rng, std::min<std::size_t>(layout.miniFatPositions.size(), 64));
  const std::vector<std::uint64_t> values{at, 0, 0x7FFFFFFF, layout.miniFatPositions.size() + 3};
  putField(file, layout.miniFatPositions[at], 4, pickOne(rng, values));
  return true;
}

}  // namespace

bool isCompoundFile(const Bytes& file) {
  static constexpr std::uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  return file.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), file.begin());
}

bool damageCompound(Bytes& file, Rng& rng) {
  Layout layout;
  if (!layoutOf(file, layout)) return false;
  using Family = bool (*)(Bytes&, Rng&, const Layout&);
  static constexpr Family kFamilies[] = {sectorShift, fatLoop, fatOutOfRange, difat,
                                         directoryCycle, streamSize, duplicateName, miniFat};
  constexpr std::size_t kCount = sizeof kFamilies / sizeof kFamilies[0];
  std::size_t first = below(rng, kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    if (kFamilies[(first + i) % kCount](file, rng, layout)) return true;
  }
  return false;
}

}  // namespace qvorn::fuzz
