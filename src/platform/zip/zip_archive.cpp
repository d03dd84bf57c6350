/*
 * Opens a ZIP container from its end backwards, then streams single entries out of it. The
 * constructor does the structural work: it finds the end record, takes ZIP64 values where needed,
 * walks the central headers, matches each kept entry with its local header, then sorts to find
 * shared names and overlaps. Later reads lean on those checks and on the dataOffset they set, so
 * an entry passed to read must come from this archive's entries() or find. Reads change no member
 * but the atomic total of inflated bytes, which keeps growing over the archive's life, also when
 * one entry is read twice.
 */
#include "platform/zip/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/cfb/little_endian.h"
#include "platform/zip/zip_format.h"

namespace qvorn::zip {

namespace {

using cfb::load16;
using cfb::load32;
using cfb::load64;

constexpr std::size_t kChunk = 64 << 10;

[[noreturn]] void fail(const std::string& what) { throw ZipError(what); }
[[noreturn]] void failEntry(const ZipEntry& entry, const std::string& what) {
  fail("package entry " + entry.name + ": " + what);
}

// The end-of-central-directory record: the last signature whose comment ends the file,
// else the last one whose comment fits in it (some writers miscount the comment).
std::uint64_t findEndOfCentral(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kEndOfCentralSize) fail("not a ZIP package (too short)");
  std::uint64_t last = bytes.size() - kEndOfCentralSize;
  // The comment's length is a 16-bit field, so the record starts at most 65,535 bytes before the
  // last place it fits. In a file of 100,000 bytes, last is 99,978 and lowest is 34,443.
  std::uint64_t lowest = last > 0xFFFF ? last - 0xFFFF : 0;
  std::uint64_t fallback = UINT64_MAX;
  // The test comes before the decrement, so the body sees last down to lowest, both included, and
  // the unsigned index is never used below zero.
  for (std::uint64_t at = last + 1; at-- > lowest;) {
    if (load32(bytes.data() + at) != kEndOfCentral) continue;
    std::uint64_t end = at + kEndOfCentralSize + load16(bytes.data() + at + 20);
    if (end == bytes.size()) return at;
    // The scan runs backwards, so the first candidate kept here is the one nearest the end of the
    // file.
    if (end <= bytes.size() && fallback == UINT64_MAX) fallback = at;
  }
  if (fallback == UINT64_MAX) fail("not a ZIP package (no end of central directory)");
  return fallback;
}

// The ZIP64 extra field of a central or local header: the fields whose 32-bit form is
// 0xFFFFFFFF follow in the order uncompressed, compressed, offset.
void readZip64Extra(std::span<const std::uint8_t> extra, ZipEntry& entry, bool bigSize, bool bigCompressed,
                    bool bigOffset) {
  // The extra area is a run of blocks, each with a 2-byte id, a 2-byte size and that many bytes.
  // Blocks with other ids are stepped over, and the first ZIP64 block ends the search.
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    std::uint16_t id = load16(extra.data() + at);
    std::size_t size = load16(extra.data() + at + 2);
    at += 4;
    // Compared by subtraction from what is left; at is within the area here, so the difference
    // cannot wrap.
    if (size > extra.size() - at) fail("package entry " + entry.name + ": extra field cut short");
    if (id == kZip64ExtraId) {
      // Only the fields asked for are present, packed without gaps. With bigSize and bigOffset set
      // but not bigCompressed, the size is read from bytes 0 to 7 of the block and the offset from
      // bytes 8 to 15.
      std::size_t field = at, end = at + size;
      auto next = [&](std::uint64_t& out) {
        if (field + 8 > end) failEntry(entry, "ZIP64 field cut short");
        out = load64(extra.data() + field);
        field += 8;
      };
      if (bigSize) next(entry.uncompressedSize);
      if (bigCompressed) next(entry.compressedSize);
      if (bigOffset) next(entry.localOffset);
      return;
    }
    at += size;
  }
  if (bigSize || bigCompressed || bigOffset) failEntry(entry, "ZIP64 sizes without their extra field");
}

}  // namespace

// Only ASCII letters are lowered and other bytes stay as they are, so the result does not depend
// on the locale. Backslashes are turned first, so a leading one is dropped too: "\XL\Workbook.xml"
// becomes "xl/workbook.xml". A name of slashes alone becomes empty.
std::string ZipArchive::foldedName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    if (ch == '\\') ch = '/';
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    out += ch;
  }
  std::size_t lead = out.find_first_not_of('/');
  out.erase(0, lead == std::string::npos ? out.size() : lead);
  return out;
}

ZipArchive::ZipArchive(std::span<const std::uint8_t> bytes, ZipLimits limits) : bytes_(bytes), limits_(limits) {
  readDirectory();
}

// Fills entries_ and byName_, or throws. Sizes and offsets come from the file, so each is compared
// with the space left before it is used in a subtraction or to reach a record.
void ZipArchive::readDirectory() {
  const std::uint8_t* base = bytes_.data();
  std::uint64_t end = findEndOfCentral(bytes_);
  const std::uint8_t* eocd = base + end;
  if (load16(eocd + 4) != 0 || load16(eocd + 6) != 0) fail("split ZIP archives are not supported");
  std::uint64_t count = load16(eocd + 10);
  std::uint64_t directorySize = load32(eocd + 12);
  std::uint64_t directoryOffset = load32(eocd + 16);
  std::uint64_t directoryEnd = end;
  // A field at its maximum says that the real value may stand in the ZIP64 end record, which is
  // found through a locator placed directly before this record.
  if (count == kMax16 || directorySize == kMax32 || directoryOffset == kMax32) {
    if (end < kZip64LocatorSize || load32(eocd - kZip64LocatorSize) != kZip64Locator) {
      if (count == kMax16 && directorySize != kMax32 && directoryOffset != kMax32) {
        // 65,535 entries exactly, without ZIP64: the count is what it says.
      } else {
        fail("ZIP64 sizes without a ZIP64 end record");
      }
    } else {
      std::uint64_t record = load64(eocd - kZip64LocatorSize + 8);
      // The order matters: the first test bounds record, so that the subtraction in the second
      // cannot wrap, and the second makes sure that the whole fixed part can be read.
      if (record > end - kZip64LocatorSize || end - kZip64LocatorSize - record < kZip64EndOfCentralSize ||
          load32(base + record) != kZip64EndOfCentral) {
        fail("the ZIP64 end record is not where its locator says");
      }
      const std::uint8_t* z = base + record;
      if (load32(z + 16) != 0 || load32(z + 20) != 0) fail("split ZIP archives are not supported");
      // All three values are taken from the ZIP64 record, including those whose short form would
      // have fitted.
      count = load64(z + 32);
      directorySize = load64(z + 40);
      directoryOffset = load64(z + 48);
      // The directory's start is worked out backwards from its end, and here the ZIP64 record, not
      // the end record, follows it.
      directoryEnd = record;
    }
  }
  if (directorySize > directoryEnd) fail("the central directory is larger than the package");
  // Where the directory really starts: a package with bytes in front (a self-extracting
  // stub) has every offset shifted by the same amount.
  directoryStart_ = directoryEnd - directorySize;
  if (directoryOffset > directoryStart_) fail("the central directory lies past its end record");
  // With a directory that starts at byte 5,000 but is said to start at 4,000, the shift is 1,000
  // and is added to each local offset below. It is 0 for a package with nothing in front.
  std::uint64_t shift = directoryStart_ - directoryOffset;
  // Each entry takes at least 46 bytes, so a directory of 920 bytes holds 20 at most. Both tests
  // on count come before the reserve below, which would otherwise ask for memory on the file's
  // word alone.
  if (count > directorySize / kCentralHeaderSize) fail("the central directory holds fewer entries than it counts");
  if (count > limits_.maxEntries) fail("the package has more entries than the limit (" + std::to_string(count) + ")");

  entries_.reserve(static_cast<std::size_t>(count));
  std::uint64_t at = directoryStart_;
  for (std::uint64_t i = 0; i < count; ++i) {
    // at never passes directoryEnd, because each record's full size is checked before at moves on,
    // so this difference cannot wrap.
    if (directoryEnd - at < kCentralHeaderSize || load32(base + at) != kCentralHeader) {
      fail("the central directory is damaged at entry " + std::to_string(i));
    }
    const std::uint8_t* h = base + at;
    ZipEntry entry;
    entry.flags = load16(h + 8);
    entry.method = load16(h + 10);
    entry.crc = load32(h + 16);
    entry.compressedSize = load32(h + 20);
    entry.uncompressedSize = load32(h + 24);
    std::size_t nameLength = load16(h + 28), extraLength = load16(h + 30), commentLength = load16(h + 32);
    std::uint16_t disk = load16(h + 34);
    entry.localOffset = load32(h + 42);
    std::uint64_t recordSize = kCentralHeaderSize + nameLength + extraLength + commentLength;
    if (recordSize > directoryEnd - at) fail("the central directory is cut short at entry " + std::to_string(i));
    entry.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLength);
    // The folder test below calls back() on the name, which needs it to be non-empty.
    if (entry.name.empty() || entry.name.find('\0') != std::string::npos) fail("a package entry has no usable name");
    // The three flags are worked out from the 32-bit values before the call, so the fields it
    // overwrites do not affect them. The name is already set for its error messages.
    readZip64Extra(std::span<const std::uint8_t>(h + kCentralHeaderSize + nameLength, extraLength), entry,
                   entry.uncompressedSize == kMax32, entry.compressedSize == kMax32, entry.localOffset == kMax32);
    // 0xFFFF is the ZIP64 placeholder for the disk number, so it is let through beside disk 0.
    if (disk != 0 && disk != kMax16) fail("split ZIP archives are not supported");
    // A ZIP64 offset can be any 64-bit value, so the addition is checked for wrapping first.
    if (entry.localOffset > UINT64_MAX - shift) failEntry(entry, "offset out of range");
    entry.localOffset += shift;
    at += recordSize;
    bool folder = entry.name.back() == '/' || entry.name.back() == '\\';
    // Skipped before it is checked or stored, so neither entries() nor find gives such a folder. A
    // name ending in a slash that states a size is kept like any other entry.
    if (folder && entry.uncompressedSize == 0) continue;  // a folder entry holds nothing
    // Needs the shifted localOffset, and sets the dataOffset that the overlap check and read use.
    checkLocalHeader(entry);
    entries_.push_back(std::move(entry));
  }

  // Entries must neither share a name nor overlap.
  byName_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) byName_.emplace_back(foldedName(entries_[i].name), i);
  // Sorting puts equal folded names side by side, so comparing neighbours finds every duplicate,
  // and find can use a binary search on the same order.
  std::sort(byName_.begin(), byName_.end());
  for (std::size_t i = 1; i < byName_.size(); ++i) {
    if (byName_[i].first == byName_[i - 1].first) fail("the package holds two entries named " + entries_[byName_[i].second].name);
  }
  std::vector<const ZipEntry*> byOffset;
  byOffset.reserve(entries_.size());
  // These pointers, like the indexes in byName_, hold because entries_ no longer grows.
  for (const ZipEntry& entry : entries_) byOffset.push_back(&entry);
  std::sort(byOffset.begin(), byOffset.end(), [](auto* a, auto* b) { return a->localOffset < b->localOffset; });
  // Neighbours are enough: if each entry ends before the next begins, no two further apart can
  // meet. Data at 100 with 50 compressed bytes ends at 150, so a next header at 140 is an overlap.
  // The sum cannot wrap, as checkLocalHeader kept it within directoryStart_.
  for (std::size_t i = 1; i < byOffset.size(); ++i) {
    const ZipEntry& before = *byOffset[i - 1];
    if (before.dataOffset + before.compressedSize > byOffset[i]->localOffset) {
      fail("package entries " + before.name + " and " + byOffset[i]->name + " overlap");
    }
  }
}

void ZipArchive::checkLocalHeader(ZipEntry& entry) const {
  const std::uint8_t* base = bytes_.data();
  if (entry.flags & kFlagEncrypted) failEntry(entry, "encrypted ZIP entries are not supported");
  // The first test keeps the subtraction from wrapping, and the second makes sure that a whole
  // header can be read before its signature is looked at.
  if (entry.localOffset > directoryStart_ || directoryStart_ - entry.localOffset < kLocalHeaderSize ||
      load32(base + entry.localOffset) != kLocalHeader) {
    failEntry(entry, "no local header where the central directory says");
  }
  const std::uint8_t* h = base + entry.localOffset;
  std::size_t nameLength = load16(h + 26), extraLength = load16(h + 28);
  std::uint64_t dataOffset = entry.localOffset + kLocalHeaderSize + nameLength + extraLength;
  if (dataOffset > directoryStart_) failEntry(entry, "local header cut short");
  std::string_view localName(reinterpret_cast<const char*>(h + kLocalHeaderSize), nameLength);
  // Compared byte for byte, unlike the folded comparison in find.
  if (localName != entry.name) failEntry(entry, "the local header names another entry");
  if (load16(h + 8) != entry.method) failEntry(entry, "the local header gives another method");
  // With a data descriptor the writer did not yet know the CRC-32 and sizes here, so they are not
  // compared; checkDescriptor compares the CRC-32 when the entry is read.
  if (!(load16(h + 6) & kFlagDataDescriptor)) {
    ZipEntry local;
    local.name = entry.name;
    local.crc = load32(h + 14);
    local.compressedSize = load32(h + 18);
    local.uncompressedSize = load32(h + 22);
    bool bigSize = local.uncompressedSize == kMax32, bigCompressed = local.compressedSize == kMax32;
    if (bigSize || bigCompressed) {
      // A local header has no offset field, hence the last false.
      readZip64Extra(std::span<const std::uint8_t>(h + kLocalHeaderSize + nameLength, extraLength), local, bigSize,
                     bigCompressed, false);
    }
    if (local.crc != entry.crc || local.compressedSize != entry.compressedSize ||
        local.uncompressedSize != entry.uncompressedSize) {
      failEntry(entry, "the local header and the central directory disagree");
    }
  }
  // From here on dataOffset plus compressedSize is at most directoryStart_, which the overlap
  // check, checkDescriptor and read all rely on.
  if (entry.compressedSize > directoryStart_ - dataOffset) failEntry(entry, "data runs past the end of the package");
  if (entry.method != kStored && entry.method != kDeflated) {
    failEntry(entry, "compression method " + std::to_string(entry.method) + " is not supported");
  }
  if (entry.method == kStored && entry.compressedSize != entry.uncompressedSize) {
    failEntry(entry, "a stored entry whose sizes differ");
  }
  entry.dataOffset = dataOffset;
}

const ZipEntry* ZipArchive::find(std::string_view name) const {
  std::string key = foldedName(name);
  // lower_bound gives the first name not less than the key, which may be a different name, so the
  // match is tested afterwards.
  auto at = std::lower_bound(byName_.begin(), byName_.end(), key,
                             [](const auto& item, const std::string& k) { return item.first < k; });
  if (at == byName_.end() || at->first != key) return nullptr;
  return &entries_[at->second];
}

// Called before a chunk reaches the sink, so bytes past a limit are not handed on. produced is
// what this read has already made, and more is the new chunk.
void ZipArchive::countInflated(const ZipEntry& entry, std::uint64_t produced, std::uint64_t more) const {
  // The min keeps the subtraction from going below zero. With 900 of 1,000 bytes produced, 100 are
  // left, so a chunk of 200 is refused.
  if (more > entry.uncompressedSize - std::min(produced, entry.uncompressedSize)) {
    failEntry(entry, "inflates to more than its stated size");
  }
  std::uint64_t total = produced + more;
  if (total > limits_.maxEntrySize) failEntry(entry, "inflates past the limit of one part (QVORN_ZIP_MAX_ENTRY)");
  // With the default limits, 40 MiB made from 100,000 bytes is past the 32 MiB floor and gives a
  // ratio of 419, so it is refused. The max avoids dividing by zero.
  if (total > limits_.ratioFloor && total / std::max<std::uint64_t>(entry.compressedSize, 1) > limits_.maxRatio) {
    failEntry(entry, "compression ratio past the limit (QVORN_ZIP_MAX_RATIO)");
  }
  // fetch_add returns the old total, so more is added again to get the new one. Relaxed order is
  // enough because only the sum matters. Bytes of a read that later fails stay counted.
  std::uint64_t all = inflatedTotal_.fetch_add(more, std::memory_order_relaxed) + more;
  if (all > limits_.maxTotalSize) failEntry(entry, "the package inflates past its limit (QVORN_ZIP_MAX_TOTAL)");
}

void ZipArchive::checkDescriptor(const ZipEntry& entry) const {
  if (!(entry.flags & kFlagDataDescriptor)) return;
  std::uint64_t at = entry.dataOffset + entry.compressedSize;
  // The descriptor's signature is optional; its CRC-32 must be the directory's.
  if (directoryStart_ - at >= 4 && load32(bytes_.data() + at) == kDataDescriptor) at += 4;
  if (directoryStart_ - at < 4) failEntry(entry, "data descriptor missing");
  if (load32(bytes_.data() + at) != entry.crc) failEntry(entry, "the data descriptor and the central directory disagree");
}

// The sink gets its chunks before the final size and CRC-32 are known, so a caller must not treat
// them as good until read returns.
void ZipArchive::read(const ZipEntry& entry, const std::function<void(std::string_view)>& sink) const {
  checkDescriptor(entry);
  // The data was checked to lie before the central directory when the archive opened.
  const std::uint8_t* data = bytes_.data() + entry.dataOffset;
  // The ratio floor keeps stored entries (ratio 1) out of the ratio check.
  std::uint64_t produced = 0;
  std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(0, nullptr, 0));
  if (entry.method == kStored) {
    while (produced < entry.compressedSize) {
      std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, entry.compressedSize - produced));
      countInflated(entry, produced, piece);
      std::string_view chunk(reinterpret_cast<const char*>(data + produced), piece);
      crc = static_cast<std::uint32_t>(crc32_z(crc, data + produced, piece));
      produced += piece;
      sink(chunk);
    }
  } else {
    z_stream stream{};
    // Negative window bits select raw deflate, the form ZIP uses, without zlib's own header and
    // checksum.
    int started = inflateInit2(&stream, -MAX_WBITS);
    if (started == Z_MEM_ERROR) throw std::bad_alloc();  // memory, not the entry, ran short
    if (started != Z_OK) failEntry(entry, "cannot start inflating");
    // Frees the inflate state on each way out, including a throw from the sink.
    std::unique_ptr<z_stream, void (*)(z_stream*)> guard(&stream, [](z_stream* s) { inflateEnd(s); });
    auto buffer = std::make_unique<char[]>(kChunk);
    std::uint64_t consumed = 0;
    bool ended = false;
    while (!ended) {
      if (stream.avail_in == 0) {
        std::uint64_t left = entry.compressedSize - consumed;
        // avail_in is narrower than the 64-bit size, so input goes in by pieces of at most 1 GiB;
        // 2.5 GiB takes three.
        uInt piece = static_cast<uInt>(std::min<std::uint64_t>(left, 1u << 30));
        stream.next_in = const_cast<Bytef*>(data + consumed);
        stream.avail_in = piece;
        consumed += piece;
      }
      stream.next_out = reinterpret_cast<Bytef*>(buffer.get());
      stream.avail_out = static_cast<uInt>(kChunk);
      int status = inflate(&stream, Z_NO_FLUSH);
      std::size_t made = kChunk - stream.avail_out;
      if (status == Z_STREAM_END) {
        // The last call may also have made bytes, so they still pass through the counting and the
        // sink below before the loop ends.
        ended = true;
      } else if (status == Z_BUF_ERROR && stream.avail_in == 0 && consumed == entry.compressedSize) {
        failEntry(entry, "deflate data cut short");
      } else if (status == Z_MEM_ERROR) {
        throw std::bad_alloc();
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        failEntry(entry, "damaged deflate data");
      } else if (made == 0 && stream.avail_in == 0 && consumed == entry.compressedSize) {
        failEntry(entry, "deflate data cut short");
      }
      // Goes back to the loop's test, so an ended stream stops here and a sink gets no empty
      // chunk.
      if (made == 0) continue;
      countInflated(entry, produced, made);
      crc = static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.get()), made));
      produced += made;
      sink(std::string_view(buffer.get(), made));
    }
  }
  // Too many bytes were already refused by countInflated, so only too few can be found here.
  if (produced != entry.uncompressedSize) failEntry(entry, "inflates to less than its stated size");
  if (crc != entry.crc) failEntry(entry, "bad CRC-32");
}

std::string ZipArchive::readAll(const ZipEntry& entry) const {
  std::string out;
  // Room for what the entry says, as far as its compressed bytes can truly make it.
  std::uint64_t plausible = entry.compressedSize * 1100 + 64;
  // An entry with 10 compressed bytes that claims 1 GiB reserves only 11,064 bytes; the string can
  // still grow as chunks arrive.
  out.reserve(static_cast<std::size_t>(std::min({entry.uncompressedSize, plausible, limits_.maxEntrySize})));
  read(entry, [&out](std::string_view chunk) { out.append(chunk); });
  return out;
}

}  // namespace qvorn::zip
