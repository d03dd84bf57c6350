#include "platform/cfb/compound_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/cfb/little_endian.h"

namespace qvorn::cfb {

namespace {

// Thrown by the checks below and turned into Status::Corrupt where a file or stream is
// opened; it never leaves this file.
struct CorruptFile {};

void require(bool condition) {
  if (!condition) throw CorruptFile{};
}

std::uint64_t ceilDiv(std::uint64_t value, std::uint64_t divisor) {
  return value / divisor + (value % divisor != 0 ? 1 : 0);
}

// Adds one piece of a stream to its extent list, joining it to the previous piece when
// the two lie next to each other in the file.
void appendExtent(std::vector<Extent>& extents, std::uint64_t streamOffset, std::uint64_t fileOffset,
                  std::uint64_t length) {
  if (!extents.empty()) {
    Extent& last = extents.back();
    if (last.fileOffset + last.length == fileOffset && last.streamOffset + last.length == streamOffset) {
      last.length += length;
      return;
    }
  }
  extents.push_back(Extent{streamOffset, fileOffset, length});
}

}  // namespace

struct CompoundFile::RawEntry {
  DirectoryEntry entry;
  std::uint8_t rawType = 0;
  std::uint32_t left = kNoStream;
  std::uint32_t right = kNoStream;
  std::uint32_t child = kNoStream;
};

// The mini stream: the root entry's own stream, cut into 64-byte mini sectors, and the
// mini FAT that chains them. Loaded the first time a small stream is opened, so that a
// file whose small streams are never read does not need a sound mini stream.
struct CompoundFile::MiniStream {
  std::vector<std::uint32_t> containerSectors;  // the root stream's sectors, in order
  std::uint64_t containerSize = 0;
  std::vector<std::uint32_t> miniFat;
};

// Reads the header, the FAT and the directory into a CompoundFile.
class CompoundFile::Loader {
 public:
  explicit Loader(CompoundFile& file) : file_(file) {}

  void load() {
    readHeader();
    readFat();
    readDirectory();
    listRootElements();
  }

 private:
  const FileHandle& handle() const { return *file_.file_; }

  void readSector(std::uint32_t sector, std::uint8_t* buffer) const {
    require(sector < file_.sectorCount_);
    std::uint64_t offset = file_.sectorOffset(sector);
    require(offset + file_.sectorSize_ <= handle().size());
    require(handle().readAt(offset, buffer, file_.sectorSize_) == file_.sectorSize_);
  }

  void readHeader() {
    std::uint8_t header[kHeaderSize];
    require(handle().size() >= kHeaderSize);
    require(handle().readAt(0, header, kHeaderSize) == kHeaderSize);
    require(std::memcmp(header, kSignature.data(), kSignature.size()) == 0);
    require(load16(header + header::kByteOrder) == kByteOrderMark);
    std::uint16_t major = load16(header + header::kMajorVersion);
    std::uint16_t shift = load16(header + header::kSectorShift);
    require((major == 3 && shift == 9) || (major == 4 && shift == 12));
    require(load16(header + header::kMiniSectorShift) == kMiniSectorShift);
    require(load32(header + header::kMiniStreamCutoff) == kMiniStreamCutoff);
    file_.majorVersion_ = major;
    file_.sectorShift_ = shift;
    file_.sectorSize_ = 1u << shift;

    // The header fills the first sector; a partial last sector still counts, since a
    // stream may end inside it (each read below checks the bytes it needs are there).
    std::uint64_t size = handle().size();
    std::uint64_t sectors = size > file_.sectorSize_ ? ceilDiv(size - file_.sectorSize_, file_.sectorSize_) : 0;
    file_.sectorCount_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, kMaxRegularSector));

    fatSectorCount_ = load32(header + header::kFatSectorCount);
    firstDirectorySector_ = load32(header + header::kFirstDirectorySector);
    file_.firstMiniFatSector_ = load32(header + header::kFirstMiniFatSector);
    firstDifatSector_ = load32(header + header::kFirstDifatSector);
    difatSectorCount_ = load32(header + header::kDifatSectorCount);
    for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i) headerDifat_[i] = load32(header + header::kDifat + 4 * i);
  }

  // The FAT sectors are listed by the header's DIFAT and then by the DIFAT sector chain.
  // Only as many are read as the file has sectors to describe: a count beyond that
  // describes nothing that exists, and trusting it would let the header alone decide
  // how much memory is taken.
  void readFat() {
    const std::uint32_t perSector = file_.sectorSize_ / 4;
    std::uint64_t needed = ceilDiv(file_.sectorCount_, perSector);
    std::uint64_t wanted = std::min<std::uint64_t>(fatSectorCount_, needed);
    std::vector<std::uint32_t> fatSectors;
    fatSectors.reserve(static_cast<std::size_t>(wanted));
    bool ended = false;
    auto take = [&](std::uint32_t sector) {
      if (ended || fatSectors.size() >= wanted) return;
      if (sector == kFreeSector || sector == kEndOfChain) {
        ended = true;  // the table is shorter than announced; what it lacks stays free
        return;
      }
      require(sector < file_.sectorCount_);
      fatSectors.push_back(sector);
    };
    for (std::uint32_t sector : headerDifat_) take(sector);

    std::vector<std::uint8_t> buffer(file_.sectorSize_);
    std::vector<bool> seen(file_.sectorCount_);
    std::uint32_t difat = firstDifatSector_;
    for (std::uint32_t count = 0; count < difatSectorCount_ && !ended && fatSectors.size() < wanted; ++count) {
      if (difat == kEndOfChain || difat == kFreeSector) break;
      require(difat < file_.sectorCount_ && !seen[difat]);
      seen[difat] = true;
      readSector(difat, buffer.data());
      for (std::uint32_t i = 0; i + 1 < perSector; ++i) take(load32(buffer.data() + 4 * i));
      difat = load32(buffer.data() + 4 * (perSector - 1));
    }

    file_.fat_.assign(static_cast<std::size_t>(fatSectors.size()) * perSector, kFreeSector);
    for (std::size_t i = 0; i < fatSectors.size(); ++i) {
      readSector(fatSectors[i], buffer.data());
      for (std::uint32_t j = 0; j < perSector; ++j) file_.fat_[i * perSector + j] = load32(buffer.data() + 4 * j);
    }
    if (file_.fat_.size() > file_.sectorCount_) file_.fat_.resize(file_.sectorCount_);
  }

  void readDirectory() {
    std::vector<bool> seen(file_.sectorCount_);
    std::vector<std::uint8_t> buffer(file_.sectorSize_);
    const std::uint32_t perSector = file_.sectorSize_ / kDirectoryEntrySize;
    for (std::uint32_t sector = firstDirectorySector_; sector != kEndOfChain; sector = file_.nextSector(sector)) {
      require(sector < file_.sectorCount_ && !seen[sector]);
      seen[sector] = true;
      readSector(sector, buffer.data());
      for (std::uint32_t i = 0; i < perSector; ++i) {
        entries_.push_back(parseEntry(buffer.data() + i * kDirectoryEntrySize,
                                      static_cast<std::uint32_t>(entries_.size())));
      }
    }
    require(!entries_.empty() && entries_[0].rawType == static_cast<std::uint8_t>(EntryType::Root));
    file_.root_ = entries_[0].entry;
  }

  RawEntry parseEntry(const std::uint8_t* data, std::uint32_t id) const {
    RawEntry raw;
    raw.entry.id = id;
    // The length counts bytes with the terminating zero; a damaged length is clamped
    // to the 32 units the field holds, and the name ends at its first zero.
    std::size_t units = std::min<std::size_t>(load16(data + entry::kNameLength) / 2, 32);
    for (std::size_t i = 0; i < units; ++i) {
      char16_t unit = static_cast<char16_t>(load16(data + entry::kName + 2 * i));
      if (unit == 0) break;
      raw.entry.name.push_back(unit);
    }
    raw.rawType = data[entry::kType];
    switch (raw.rawType) {
      case 1: raw.entry.type = EntryType::Storage; break;
      case 2: raw.entry.type = EntryType::Stream; break;
      case 5: raw.entry.type = EntryType::Root; break;
      default: raw.entry.type = EntryType::Unallocated; break;
    }
    raw.left = load32(data + entry::kLeft);
    raw.right = load32(data + entry::kRight);
    raw.child = load32(data + entry::kChild);
    raw.entry.startSector = load32(data + entry::kStartSector);
    // Version 3 files may leave garbage in the upper half of the size.
    raw.entry.size = file_.majorVersion_ == 3 ? load32(data + entry::kSize) : load64(data + entry::kSize);
    return raw;
  }

  // Walks the root's tree in order, without recursion. An entry reached twice means the
  // tree has a cycle (or shares a subtree) and the file is refused. An entry that is
  // neither storage nor stream is garbage left in the tree: it is passed over together
  // with the links it holds, which are not to be trusted.
  void listRootElements() {
    std::vector<bool> visited(entries_.size());
    visited[0] = true;
    auto enter = [&](std::uint32_t id) {
      if (id == kNoStream) return false;
      require(id < entries_.size() && !visited[id]);
      visited[id] = true;
      EntryType type = entries_[id].entry.type;
      return type == EntryType::Storage || type == EntryType::Stream;
    };
    std::vector<std::uint32_t> pending;
    std::uint32_t node = entries_[0].child;
    for (;;) {
      while (enter(node)) {
        pending.push_back(node);
        node = entries_[node].left;
      }
      if (pending.empty()) break;
      node = pending.back();
      pending.pop_back();
      file_.rootElements_.push_back(entries_[node].entry);
      node = entries_[node].right;
    }
  }

  CompoundFile& file_;
  std::uint32_t fatSectorCount_ = 0;
  std::uint32_t firstDirectorySector_ = kEndOfChain;
  std::uint32_t firstDifatSector_ = kEndOfChain;
  std::uint32_t difatSectorCount_ = 0;
  std::uint32_t headerDifat_[kHeaderDifatEntries] = {};
  std::vector<RawEntry> entries_;
};

bool hasCompoundSignature(const FileHandle& file) {
  std::uint8_t start[kSignature.size()];
  return file.readAt(0, start, sizeof start) == sizeof start &&
         std::memcmp(start, kSignature.data(), kSignature.size()) == 0;
}

std::unique_ptr<CompoundFile> CompoundFile::open(std::shared_ptr<const FileHandle> file, Status& status) {
  try {
    std::unique_ptr<CompoundFile> compound(new CompoundFile());
    compound->file_ = std::move(file);
    Loader(*compound).load();
    status = Status::Ok;
    return compound;
  } catch (const CorruptFile&) {
    status = Status::Corrupt;
  } catch (const std::bad_alloc&) {
    status = Status::OutOfMemory;
  }
  return nullptr;
}

std::unique_ptr<CompoundFile> CompoundFile::open(const std::filesystem::path& path, Status& status) {
  FileHandle handle = FileHandle::openForReading(path, status);
  if (!handle.isOpen()) return nullptr;
  return open(std::make_shared<const FileHandle>(std::move(handle)), status);
}

std::uint32_t CompoundFile::nextSector(std::uint32_t sector) const {
  require(sector < fat_.size());
  return fat_[sector];
}

// A stream's chain must hold exactly the sectors its size needs and then end: a chain
// that ends early, runs on, loops or leaves the file is refused. Walking at most the
// needed count, which is checked against the file's sector count first, bounds the
// work and the memory by the file's size.
std::vector<Extent> CompoundFile::regularExtents(std::uint32_t first, std::uint64_t size) const {
  std::uint64_t count = ceilDiv(size, sectorSize_);
  require(count <= sectorCount_);
  std::vector<Extent> extents;
  std::uint32_t sector = first;
  for (std::uint64_t i = 0; i < count; ++i) {
    require(sector < sectorCount_);
    std::uint64_t streamOffset = i * sectorSize_;
    std::uint64_t length = std::min<std::uint64_t>(sectorSize_, size - streamOffset);
    std::uint64_t fileOffset = sectorOffset(sector);
    require(fileOffset + length <= file_->size());
    appendExtent(extents, streamOffset, fileOffset, length);
    sector = nextSector(sector);
  }
  require(sector == kEndOfChain);
  return extents;
}

const CompoundFile::MiniStream& CompoundFile::miniStream() const {
  if (miniStream_) return *miniStream_;
  auto mini = std::make_shared<MiniStream>();
  mini->containerSize = root_.size;
  std::uint64_t count = ceilDiv(root_.size, sectorSize_);
  require(count <= sectorCount_);
  std::uint32_t sector = root_.startSector;
  for (std::uint64_t i = 0; i < count; ++i) {
    require(sector < sectorCount_);
    mini->containerSectors.push_back(sector);
    sector = nextSector(sector);
  }
  require(sector == kEndOfChain);

  std::vector<bool> seen(sectorCount_);
  std::vector<std::uint8_t> buffer(sectorSize_);
  for (sector = firstMiniFatSector_; sector != kEndOfChain; sector = nextSector(sector)) {
    require(sector < sectorCount_ && !seen[sector]);
    seen[sector] = true;
    std::uint64_t offset = sectorOffset(sector);
    require(offset + sectorSize_ <= file_->size() && file_->readAt(offset, buffer.data(), sectorSize_) == sectorSize_);
    for (std::uint32_t j = 0; j < sectorSize_ / 4; ++j) mini->miniFat.push_back(load32(buffer.data() + 4 * j));
  }
  miniStream_ = std::move(mini);
  return *miniStream_;
}

std::vector<Extent> CompoundFile::miniExtents(std::uint32_t first, std::uint64_t size) const {
  const MiniStream& mini = miniStream();
  std::uint64_t count = ceilDiv(size, kMiniSectorSize);
  std::vector<Extent> extents;
  std::uint32_t miniSector = first;
  for (std::uint64_t i = 0; i < count; ++i) {
    require(miniSector < mini.miniFat.size());
    std::uint64_t streamOffset = i * kMiniSectorSize;
    std::uint64_t length = std::min<std::uint64_t>(kMiniSectorSize, size - streamOffset);
    std::uint64_t containerOffset = static_cast<std::uint64_t>(miniSector) * kMiniSectorSize;
    require(containerOffset + length <= mini.containerSize);
    std::uint64_t fileOffset = sectorOffset(mini.containerSectors[containerOffset >> sectorShift_]) +
                               (containerOffset & (sectorSize_ - 1));
    require(fileOffset + length <= file_->size());
    appendExtent(extents, streamOffset, fileOffset, length);
    miniSector = mini.miniFat[miniSector];
  }
  require(miniSector == kEndOfChain);
  return extents;
}

std::optional<StreamReader> CompoundFile::openStream(const DirectoryEntry& entry, Status& status) const {
  try {
    require(entry.type == EntryType::Stream);
    std::vector<Extent> extents;
    if (entry.size >= kMiniStreamCutoff) {
      extents = regularExtents(entry.startSector, entry.size);
    } else if (entry.size > 0) {
      extents = miniExtents(entry.startSector, entry.size);
    }
    status = Status::Ok;
    return StreamReader(file_, std::make_shared<const std::vector<Extent>>(std::move(extents)), entry.size);
  } catch (const CorruptFile&) {
    status = Status::Corrupt;
  } catch (const std::bad_alloc&) {
    status = Status::OutOfMemory;
  }
  return std::nullopt;
}

}  // namespace qvorn::cfb
