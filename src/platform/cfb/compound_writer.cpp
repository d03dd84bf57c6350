#include "platform/cfb/compound_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/cfb/directory_order.h"
#include "platform/cfb/directory_tree.h"
#include "platform/cfb/format.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::cfb {

namespace {

constexpr std::uint32_t kSectorSize = kWriteSectorSize;
constexpr std::uint32_t kEntriesPerFatSector = kSectorSize / 4;
constexpr std::uint32_t kEntriesPerDifatSector = kEntriesPerFatSector - 1;  // the last links on
constexpr std::uint32_t kEntriesPerDirectorySector = kSectorSize / kDirectoryEntrySize;

std::uint64_t ceilDiv(std::uint64_t value, std::uint64_t divisor) {
  return value / divisor + (value % divisor != 0 ? 1 : 0);
}

std::uint32_t difatSectorsFor(std::uint64_t fatSectors) {
  return fatSectors <= kHeaderDifatEntries
             ? 0
             : static_cast<std::uint32_t>(ceilDiv(fatSectors - kHeaderDifatEntries, kEntriesPerDifatSector));
}

using Run = StreamWriter::Run;

// Where each stream's bytes are, and where the tables that follow the data go.
struct Layout {
  struct Placement {
    bool mini = false;
    std::uint32_t start = kEndOfChain;  // a sector, or a mini sector when mini
    std::uint64_t miniCount = 0;
    std::vector<Run> runs;  // regular streams
  };
  std::vector<Placement> streams;
  std::uint64_t miniSectorsUsed = 0;
  std::uint32_t firstMiniStream = 0;
  std::uint32_t miniStreamSectors = 0;
  std::uint32_t miniFatSectors = 0;
  std::uint32_t directorySectors = 0;
  std::uint32_t fatSectors = 0;
  std::uint32_t difatSectors = 0;

  std::uint32_t firstMiniFat() const { return firstMiniStream + miniStreamSectors; }
  std::uint32_t firstDirectory() const { return firstMiniFat() + miniFatSectors; }
  std::uint32_t firstFat() const { return firstDirectory() + directorySectors; }
  std::uint32_t firstDifat() const { return firstFat() + fatSectors; }
  std::uint32_t totalSectors() const { return firstDifat() + difatSectors; }
};

void linkRun(std::vector<std::uint32_t>& table, std::uint32_t first, std::uint64_t count, std::uint32_t next) {
  for (std::uint64_t i = 0; i < count; ++i) table[first + i] = i + 1 < count ? static_cast<std::uint32_t>(first + i + 1) : next;
}

void linkRuns(std::vector<std::uint32_t>& table, const std::vector<Run>& runs) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    linkRun(table, runs[i].first, runs[i].count, i + 1 < runs.size() ? runs[i + 1].first : kEndOfChain);
  }
}

// Sequential output from one offset of the document, through one buffer.
class TableOutput {
 public:
  TableOutput(DocumentSpace& space, std::uint64_t offset) : space_(space), offset_(offset) { buffer_.reserve(kBufferSize); }

  void put(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
      std::size_t part = std::min(count, kBufferSize - buffer_.size());
      buffer_.insert(buffer_.end(), bytes, bytes + part);
      bytes += part;
      count -= part;
      if (buffer_.size() == kBufferSize) flush();
    }
  }
  void put32(std::uint32_t value) {
    std::uint8_t bytes[4];
    store32(bytes, value);
    put(bytes, 4);
  }
  void zeros(std::uint64_t count) {
    static constexpr std::uint8_t kZeros[kSectorSize] = {};
    while (count > 0) {
      std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof kZeros));
      put(kZeros, part);
      count -= part;
    }
  }
  void table(const std::vector<std::uint32_t>& entries) {
    for (std::uint32_t entry : entries) put32(entry);
  }
  Status finish() {
    flush();
    return status_;
  }

 private:
  static constexpr std::size_t kBufferSize = 1 << 20;

  void flush() {
    if (status_ == Status::Ok && !buffer_.empty()) status_ = space_.writeAt(offset_, buffer_.data(), buffer_.size());
    offset_ += buffer_.size();
    buffer_.clear();
  }

  DocumentSpace& space_;
  std::uint64_t offset_;
  std::vector<std::uint8_t> buffer_;
  Status status_ = Status::Ok;
};

void putHeader(std::uint8_t (&header)[kHeaderSize], const Layout& layout) {
  std::memset(header, 0, sizeof header);
  std::memcpy(header, kSignature.data(), kSignature.size());
  store16(header + header::kMinorVersion, kMinorVersion);
  store16(header + header::kMajorVersion, 3);
  store16(header + header::kByteOrder, kByteOrderMark);
  store16(header + header::kSectorShift, kWriteSectorShift);
  store16(header + header::kMiniSectorShift, kMiniSectorShift);
  store32(header + header::kFatSectorCount, layout.fatSectors);
  store32(header + header::kFirstDirectorySector, layout.firstDirectory());
  store32(header + header::kMiniStreamCutoff, kMiniStreamCutoff);
  store32(header + header::kFirstMiniFatSector, layout.miniFatSectors ? layout.firstMiniFat() : kEndOfChain);
  store32(header + header::kMiniFatSectorCount, layout.miniFatSectors);
  store32(header + header::kFirstDifatSector, layout.difatSectors ? layout.firstDifat() : kEndOfChain);
  store32(header + header::kDifatSectorCount, layout.difatSectors);
  for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i) {
    store32(header + header::kDifat + 4 * i, i < layout.fatSectors ? layout.firstFat() + i : kFreeSector);
  }
}

std::vector<std::uint32_t> buildFat(const Layout& layout) {
  std::vector<std::uint32_t> fat(static_cast<std::size_t>(layout.fatSectors) * kEntriesPerFatSector, kFreeSector);
  for (const Layout::Placement& placement : layout.streams) linkRuns(fat, placement.runs);
  linkRun(fat, layout.firstMiniStream, layout.miniStreamSectors, kEndOfChain);
  linkRun(fat, layout.firstMiniFat(), layout.miniFatSectors, kEndOfChain);
  linkRun(fat, layout.firstDirectory(), layout.directorySectors, kEndOfChain);
  for (std::uint32_t i = 0; i < layout.fatSectors; ++i) fat[layout.firstFat() + i] = kFatSector;
  for (std::uint32_t i = 0; i < layout.difatSectors; ++i) fat[layout.firstDifat() + i] = kDifatSector;
  return fat;
}

// The FAT sectors beyond the 109 the header lists, 127 to a DIFAT sector, each DIFAT
// sector ending with the number of the next.
void putDifat(TableOutput& out, const Layout& layout) {
  std::uint32_t listed = kHeaderDifatEntries;
  for (std::uint32_t d = 0; d < layout.difatSectors; ++d) {
    for (std::uint32_t i = 0; i < kEntriesPerDifatSector; ++i, ++listed) {
      out.put32(listed < layout.fatSectors ? layout.firstFat() + listed : kFreeSector);
    }
    out.put32(d + 1 < layout.difatSectors ? layout.firstDifat() + d + 1 : kEndOfChain);
  }
}

void putEntry(TableOutput& out, std::u16string_view name, EntryType type, const TreeLinks& links,
              std::uint32_t child, std::uint32_t start, std::uint64_t size) {
  std::uint8_t data[kDirectoryEntrySize] = {};
  for (std::size_t i = 0; i < name.size(); ++i) store16(data + entry::kName + 2 * i, name[i]);
  store16(data + entry::kNameLength, name.empty() ? 0 : static_cast<std::uint16_t>(2 * (name.size() + 1)));
  data[entry::kType] = static_cast<std::uint8_t>(type);
  data[entry::kColor] = static_cast<std::uint8_t>(links.color);
  store32(data + entry::kLeft, links.left);
  store32(data + entry::kRight, links.right);
  store32(data + entry::kChild, child);
  store32(data + entry::kStartSector, start);
  store64(data + entry::kSize, size);
  out.put(data, sizeof data);
}

void putDirectory(TableOutput& out, const Layout& layout, const std::vector<std::unique_ptr<StreamWriter>>& streams) {
  std::vector<std::u16string_view> names;
  for (const auto& stream : streams) names.push_back(stream->name());
  DirectoryTree tree = buildDirectoryTree(names, 1);
  putEntry(out, u"Root Entry", EntryType::Root, TreeLinks{}, tree.root,
           layout.miniStreamSectors ? layout.firstMiniStream : kEndOfChain, layout.miniSectorsUsed * kMiniSectorSize);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    putEntry(out, names[i], EntryType::Stream, tree.links[i], kNoStream, layout.streams[i].start, streams[i]->size());
  }
  for (std::size_t i = streams.size() + 1; i < std::size_t{layout.directorySectors} * kEntriesPerDirectorySector; ++i) {
    putEntry(out, u"", EntryType::Unallocated, TreeLinks{kNoStream, kNoStream, EntryColor::Red}, kNoStream, 0, 0);
  }
}

}  // namespace

std::unique_ptr<CompoundWriter> CompoundWriter::create(const std::filesystem::path& target, Status& status) {
  std::optional<ReplacementFile> file = ReplacementFile::begin(target, status);
  if (!file) return nullptr;
  return std::unique_ptr<CompoundWriter>(new CompoundWriter(DocumentSpace(target, std::move(*file))));
}

StreamWriter* CompoundWriter::createStream(std::u16string_view name, Status& status) {
  if (!isValidElementName(name)) {
    status = Status::InvalidName;
    return nullptr;
  }
  status = Status::Ok;
  for (auto& stream : streams_) {
    if (compareElementNames(stream->name(), name) == 0) {
      stream->clear();
      return stream.get();
    }
  }
  streams_.push_back(std::make_unique<StreamWriter>(std::u16string(name), space_));
  return streams_.back().get();
}

Status CompoundWriter::commit() {
  if (Status status = space_.prepareForChange(); status != Status::Ok) return status;
  Status status = Status::Ok;
  try {
    status = writeTables();
  } catch (const std::bad_alloc&) {
    status = Status::OutOfMemory;
  }
  if (status != Status::Ok) return space_.fail(status);
  return space_.commit();
}

Status CompoundWriter::writeTables() {
  Layout layout;
  for (const auto& stream : streams_) {
    Layout::Placement placement;
    placement.mini = stream->size() < kMiniStreamCutoff;
    if (placement.mini) {
      placement.miniCount = ceilDiv(stream->size(), kMiniSectorSize);
      if (placement.miniCount > 0) placement.start = static_cast<std::uint32_t>(layout.miniSectorsUsed);
      layout.miniSectorsUsed += placement.miniCount;
    } else {
      if (Status status = stream->placeForCommit(placement.runs); status != Status::Ok) return status;
      placement.start = placement.runs.front().first;
    }
    layout.streams.push_back(std::move(placement));
  }
  layout.firstMiniStream = space_.sectorsUsed();
  layout.miniStreamSectors = static_cast<std::uint32_t>(ceilDiv(layout.miniSectorsUsed * kMiniSectorSize, kSectorSize));
  layout.miniFatSectors = static_cast<std::uint32_t>(ceilDiv(layout.miniSectorsUsed, kEntriesPerFatSector));
  layout.directorySectors = static_cast<std::uint32_t>(ceilDiv(streams_.size() + 1, kEntriesPerDirectorySector));
  // The FAT describes itself and the DIFAT too, so its size is found by iteration.
  std::uint64_t others = std::uint64_t{layout.firstDirectory()} + layout.directorySectors;
  std::uint64_t fat = ceilDiv(others, kEntriesPerFatSector);
  for (;;) {
    std::uint64_t needed = ceilDiv(others + fat + difatSectorsFor(fat), kEntriesPerFatSector);
    if (needed <= fat) break;
    fat = needed;
  }
  if (others + fat + difatSectorsFor(fat) >= kMaxRegularSector) return Status::TooLarge;
  layout.fatSectors = static_cast<std::uint32_t>(fat);
  layout.difatSectors = difatSectorsFor(fat);

  TableOutput out(space_, DocumentSpace::sectorOffset(layout.firstMiniStream));
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (!layout.streams[i].mini) continue;
    const std::vector<std::uint8_t>& bytes = streams_[i]->firstExtent();
    out.put(bytes.data(), bytes.size());
    out.zeros(layout.streams[i].miniCount * kMiniSectorSize - bytes.size());
  }
  out.zeros(std::uint64_t{layout.miniStreamSectors} * kSectorSize - layout.miniSectorsUsed * kMiniSectorSize);
  std::vector<std::uint32_t> miniFat(std::size_t{layout.miniFatSectors} * kEntriesPerFatSector, kFreeSector);
  for (const Layout::Placement& placement : layout.streams) {
    if (placement.mini && placement.miniCount > 0) linkRun(miniFat, placement.start, placement.miniCount, kEndOfChain);
  }
  out.table(miniFat);
  putDirectory(out, layout, streams_);
  out.table(buildFat(layout));
  putDifat(out, layout);
  if (Status status = out.finish(); status != Status::Ok) return status;

  std::uint8_t header[kHeaderSize];
  putHeader(header, layout);
  return space_.writeAt(0, header, sizeof header);
}

}  // namespace qvorn::cfb
