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

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kEntriesPerFatSector = kSectorSize / 4;
constexpr std::uint32_t kEntriesPerDifatSector = kEntriesPerFatSector - 1;  // the last links on
constexpr std::uint32_t kEntriesPerDirectorySector = kSectorSize / kDirectoryEntrySize;

std::uint64_t ceilDiv(std::uint64_t value, std::uint64_t divisor) {
  return value / divisor + (value % divisor != 0 ? 1 : 0);
}

// Where every part of the document goes, in sectors.
struct Layout {
  struct Placement {
    bool mini = false;
    std::uint32_t start = kEndOfChain;  // a sector, or a mini sector when mini
    std::uint64_t count = 0;
  };

  std::uint32_t fatSectors = 0;
  std::uint32_t difatSectors = 0;
  std::uint32_t directorySectors = 0;
  std::uint32_t miniFatSectors = 0;
  std::uint32_t miniStreamSectors = 0;
  std::uint64_t miniSectorsUsed = 0;
  std::vector<Placement> streams;

  std::uint32_t firstDifat() const { return fatSectors; }
  std::uint32_t firstDirectory() const { return fatSectors + difatSectors; }
  std::uint32_t firstMiniFat() const { return firstDirectory() + directorySectors; }
  std::uint32_t firstMiniStream() const { return firstMiniFat() + miniFatSectors; }
};

std::uint32_t difatSectorsFor(std::uint64_t fatSectors) {
  return fatSectors <= kHeaderDifatEntries
             ? 0
             : static_cast<std::uint32_t>(ceilDiv(fatSectors - kHeaderDifatEntries, kEntriesPerDifatSector));
}

// Answers nothing when the document would need more sectors than the format numbers.
std::optional<Layout> planLayout(const std::vector<std::unique_ptr<StreamWriter>>& streams) {
  Layout layout;
  std::uint64_t regularSectors = 0;
  for (const auto& stream : streams) {
    Layout::Placement placement;
    std::uint64_t size = stream->size();
    placement.mini = size < kMiniStreamCutoff;
    placement.count = ceilDiv(size, placement.mini ? kMiniSectorSize : kSectorSize);
    if (placement.mini) {
      if (placement.count > 0) placement.start = static_cast<std::uint32_t>(layout.miniSectorsUsed);
      layout.miniSectorsUsed += placement.count;
    } else {
      regularSectors += placement.count;
    }
    layout.streams.push_back(placement);
  }
  layout.miniStreamSectors = static_cast<std::uint32_t>(ceilDiv(layout.miniSectorsUsed * kMiniSectorSize, kSectorSize));
  layout.miniFatSectors = static_cast<std::uint32_t>(ceilDiv(layout.miniSectorsUsed, kEntriesPerFatSector));
  layout.directorySectors = static_cast<std::uint32_t>(ceilDiv(streams.size() + 1, kEntriesPerDirectorySector));
  std::uint64_t others = regularSectors + layout.directorySectors + layout.miniFatSectors + layout.miniStreamSectors;

  // The FAT describes itself and the DIFAT too, so its size is found by iteration.
  std::uint64_t fat = ceilDiv(others, kEntriesPerFatSector);
  for (;;) {
    std::uint64_t needed = ceilDiv(others + fat + difatSectorsFor(fat), kEntriesPerFatSector);
    if (needed <= fat) break;
    fat = needed;
  }
  std::uint64_t total = others + fat + difatSectorsFor(fat);
  if (total >= kMaxRegularSector) return std::nullopt;
  layout.fatSectors = static_cast<std::uint32_t>(fat);
  layout.difatSectors = difatSectorsFor(fat);

  std::uint32_t next = layout.firstMiniStream() + layout.miniStreamSectors;
  for (Layout::Placement& placement : layout.streams) {
    if (placement.mini || placement.count == 0) continue;
    placement.start = next;
    next += static_cast<std::uint32_t>(placement.count);
  }
  return layout;
}

void linkChain(std::vector<std::uint32_t>& table, std::uint32_t start, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) {
    table[start + i] = i + 1 < count ? static_cast<std::uint32_t>(start + i + 1) : kEndOfChain;
  }
}

// Sequential output through one large buffer; big stream pieces bypass it.
class DocumentOutput {
 public:
  explicit DocumentOutput(FileHandle& file) : file_(file) { buffer_.reserve(kBufferSize); }

  void put(const void* data, std::size_t count) {
    if (status_ != Status::Ok) return;
    if (count >= kDirectSize) {
      flush();
      if (status_ == Status::Ok) status_ = file_.writeAll(data, count);
      return;
    }
    if (buffer_.size() + count > kBufferSize) flush();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + count);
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
  static constexpr std::size_t kDirectSize = 64 * 1024;  // larger pieces skip the copy

  void flush() {
    if (status_ == Status::Ok && !buffer_.empty()) status_ = file_.writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  FileHandle& file_;
  std::vector<std::uint8_t> buffer_;
  Status status_ = Status::Ok;
};

void putHeader(DocumentOutput& out, const Layout& layout) {
  std::uint8_t header[kHeaderSize] = {};
  std::memcpy(header, kSignature.data(), kSignature.size());
  store16(header + header::kMinorVersion, kMinorVersion);
  store16(header + header::kMajorVersion, 3);
  store16(header + header::kByteOrder, kByteOrderMark);
  store16(header + header::kSectorShift, 9);
  store16(header + header::kMiniSectorShift, kMiniSectorShift);
  store32(header + header::kFatSectorCount, layout.fatSectors);
  store32(header + header::kFirstDirectorySector, layout.firstDirectory());
  store32(header + header::kMiniStreamCutoff, kMiniStreamCutoff);
  store32(header + header::kFirstMiniFatSector, layout.miniFatSectors ? layout.firstMiniFat() : kEndOfChain);
  store32(header + header::kMiniFatSectorCount, layout.miniFatSectors);
  store32(header + header::kFirstDifatSector, layout.difatSectors ? layout.firstDifat() : kEndOfChain);
  store32(header + header::kDifatSectorCount, layout.difatSectors);
  for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i) {
    store32(header + header::kDifat + 4 * i, i < layout.fatSectors ? i : kFreeSector);
  }
  out.put(header, sizeof header);
}

std::vector<std::uint32_t> buildFat(const Layout& layout) {
  std::vector<std::uint32_t> fat(static_cast<std::size_t>(layout.fatSectors) * kEntriesPerFatSector, kFreeSector);
  for (std::uint32_t i = 0; i < layout.fatSectors; ++i) fat[i] = kFatSector;
  for (std::uint32_t i = 0; i < layout.difatSectors; ++i) fat[layout.firstDifat() + i] = kDifatSector;
  linkChain(fat, layout.firstDirectory(), layout.directorySectors);
  linkChain(fat, layout.firstMiniFat(), layout.miniFatSectors);
  linkChain(fat, layout.firstMiniStream(), layout.miniStreamSectors);
  for (const Layout::Placement& placement : layout.streams) {
    if (!placement.mini) linkChain(fat, placement.start, placement.count);
  }
  return fat;
}

// The FAT sectors beyond the 109 the header lists, 127 to a DIFAT sector, each DIFAT
// sector ending with the number of the next.
void putDifat(DocumentOutput& out, const Layout& layout) {
  std::uint32_t fatSector = kHeaderDifatEntries;
  for (std::uint32_t d = 0; d < layout.difatSectors; ++d) {
    for (std::uint32_t i = 0; i < kEntriesPerDifatSector; ++i, ++fatSector) {
      out.put32(fatSector < layout.fatSectors ? fatSector : kFreeSector);
    }
    out.put32(d + 1 < layout.difatSectors ? layout.firstDifat() + d + 1 : kEndOfChain);
  }
}

void putEntry(DocumentOutput& out, std::u16string_view name, EntryType type, const TreeLinks& links,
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

void putDirectory(DocumentOutput& out, const Layout& layout,
                  const std::vector<std::unique_ptr<StreamWriter>>& streams) {
  std::vector<std::u16string_view> names;
  for (const auto& stream : streams) names.push_back(stream->name());
  DirectoryTree tree = buildDirectoryTree(names, 1);
  putEntry(out, u"Root Entry", EntryType::Root, TreeLinks{}, tree.root,
           layout.miniStreamSectors ? layout.firstMiniStream() : kEndOfChain, layout.miniSectorsUsed * kMiniSectorSize);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    putEntry(out, names[i], EntryType::Stream, tree.links[i], kNoStream, layout.streams[i].start, streams[i]->size());
  }
  for (std::size_t i = streams.size() + 1; i < layout.directorySectors * kEntriesPerDirectorySector; ++i) {
    putEntry(out, u"", EntryType::Unallocated, TreeLinks{kNoStream, kNoStream, EntryColor::Red}, kNoStream, 0, 0);
  }
}

void putStreamBytes(DocumentOutput& out, const StreamWriter& stream, std::uint32_t unit) {
  stream.forEachPiece([&](const std::uint8_t* bytes, std::size_t length) { out.put(bytes, length); });
  out.zeros(ceilDiv(stream.size(), unit) * unit - stream.size());
}

}  // namespace

CompoundWriter::CompoundWriter(std::filesystem::path target, ReplacementFile replacement)
    : target_(std::move(target)), replacement_(std::move(replacement)) {}

std::unique_ptr<CompoundWriter> CompoundWriter::create(const std::filesystem::path& target, Status& status) {
  std::optional<ReplacementFile> replacement = ReplacementFile::begin(target, status);
  if (!replacement) return nullptr;
  return std::unique_ptr<CompoundWriter>(new CompoundWriter(target, std::move(*replacement)));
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
  streams_.push_back(std::make_unique<StreamWriter>(std::u16string(name)));
  return streams_.back().get();
}

Status CompoundWriter::commit() {
  Status status = Status::Ok;
  if (!replacement_) {
    replacement_ = ReplacementFile::begin(target_, status);
    if (!replacement_) return status;
  }
  try {
    status = writeDocument(replacement_->file());
  } catch (const std::bad_alloc&) {
    status = Status::OutOfMemory;
  }
  if (status == Status::Ok) status = replacement_->commit();
  replacement_.reset();  // committed, or abandoned after a failure
  return status;
}

Status CompoundWriter::writeDocument(FileHandle& file) const {
  std::optional<Layout> layout = planLayout(streams_);
  if (!layout) return Status::TooLarge;
  if (Status status = file.truncateToZero(); status != Status::Ok) return status;

  DocumentOutput out(file);
  putHeader(out, *layout);
  out.table(buildFat(*layout));
  putDifat(out, *layout);
  putDirectory(out, *layout, streams_);

  std::vector<std::uint32_t> miniFat(static_cast<std::size_t>(layout->miniFatSectors) * kEntriesPerFatSector,
                                     kFreeSector);
  for (const Layout::Placement& placement : layout->streams) {
    if (placement.mini) linkChain(miniFat, placement.start, placement.count);
  }
  out.table(miniFat);

  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (layout->streams[i].mini) putStreamBytes(out, *streams_[i], kMiniSectorSize);
  }
  out.zeros(static_cast<std::uint64_t>(layout->miniStreamSectors) * kSectorSize - layout->miniSectorsUsed * kMiniSectorSize);
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (!layout->streams[i].mini) putStreamBytes(out, *streams_[i], kSectorSize);
  }
  return out.finish();
}

}  // namespace qvorn::cfb
