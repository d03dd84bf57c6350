// Damaged and hostile compound files, each made by damaging one field of a sound file
// built by the test: the reader refuses them cleanly (or, for damage the format lets a
// reader pass over, still reads what is sound), never reads outside the file and never
// loops.

#include <gtest/gtest.h>

#include <functional>

#include "document_builder.h"
#include "platform/cfb/compound_file.h"
#include "platform/cfb/compound_writer.h"
#include "test_tools.h"

namespace qvorn::cfb {
namespace {

using testing::BuiltDocument;
using testing::buildDocument;
using testing::DocumentPlan;
using testing::documentWithStreams;
using testing::patternBytes;

// FileRefused means that CompoundFile::open gave nothing; StreamRefused means that the file opened
// but openStream did not give a reader for that stream.
enum class Outcome { Opens, FileRefused, StreamRefused };

struct Damage {
  const char* what;
  // Changes the document in place; check hands it a copy of its own.
  std::function<void(BuiltDocument&)> apply;
  Outcome workbook;  // what opening the file and its large stream gives
  Outcome small;     // what opening its small (mini stream) stream gives
};

// Entry 1 "Workbook" (9000 bytes, regular sectors, chain scattered), entry 2 "Small"
// (300 bytes, in the mini stream); the root's child is Small, whose right is Workbook.
BuiltDocument soundDocument(int version = 3) {
  // In version 3 the FAT is sector 0, the directory 1, the mini FAT 2 and the mini stream 3.
  // Workbook needs 18 sectors and its chain runs from 21 down to 4; Small needs 5 mini sectors,
  // running from 4 down to 0. In chains, index 0 is Workbook and 1 is Small. The salt keeps the
  // two contents distinct.
  return buildDocument(documentWithStreams(version, {{u"Workbook", patternBytes(9000)}, {u"Small", patternBytes(300, 7)}}));
}

// The root entry's start sector is where the mini stream begins, as the root has no content of its
// own.
std::uint32_t rootMiniStreamStart(const BuiltDocument& doc) { return doc.get32(doc.entryOffset(0) + entry::kStartSector); }

Outcome openStreamNamed(const CompoundFile& file, std::u16string_view name, const std::vector<std::uint8_t>& expected) {
  for (const DirectoryEntry& entry : file.rootElements()) {
    if (entry.name != name) continue;
    Status status = Status::Ok;
    auto reader = file.openStream(entry, status);
    if (!reader) {
      // A refusal must carry the status Corrupt; any other error fails the test even where a
      // refusal is expected.
      EXPECT_EQ(status, Status::Corrupt);
      return Outcome::StreamRefused;
    }
    // One byte more than expected, so that a reader which delivers too much is noticed as well as
    // one that delivers too little.
    std::vector<std::uint8_t> bytes(expected.size() + 1);
    EXPECT_EQ(reader->read(bytes.data(), bytes.size()), expected.size());
    bytes.resize(expected.size());
    EXPECT_TRUE(bytes == expected);
    return Outcome::Opens;
  }
  ADD_FAILURE() << "no element named as expected";
  return Outcome::StreamRefused;
}

// Takes the document by value, so damage does not carry over from one case to the next.
void check(const Damage& damage, BuiltDocument doc) {
  SCOPED_TRACE(damage.what);
  damage.apply(doc);
  std::filesystem::path path = qvorn::testing::scratchDir() / "damaged.cfb";
  qvorn::testing::writeFileBytes(path, doc.bytes);
  Status status = Status::Ok;
  auto file = CompoundFile::open(path, status);
  if (!file) {
    EXPECT_EQ(status, Status::Corrupt);
    // A refused file has to be expected in both columns. The opposite mistake shows further down:
    // openStreamNamed does not return FileRefused, so a file that opens against expectation fails
    // both comparisons.
    EXPECT_EQ(damage.workbook, Outcome::FileRefused);
    EXPECT_EQ(damage.small, Outcome::FileRefused);
    return;
  }
  EXPECT_EQ(openStreamNamed(*file, u"Workbook", patternBytes(9000)), damage.workbook);
  EXPECT_EQ(openStreamNamed(*file, u"Small", patternBytes(300, 7)), damage.small);
}

using O = Outcome;
constexpr O kOpens = O::Opens;
constexpr O kFile = O::FileRefused;
constexpr O kStream = O::StreamRefused;

// Each row gives the damage and then the outcomes for Workbook and Small. Damage to one stream's
// chain must leave the other readable. In "chain loops", sector 18 is linked back to 20, so the
// walk goes 21, 20, 19, 18, 20 and on. Mini sector 1000 lies beyond the 128 entries of the mini
// FAT, whereas 100 has an entry there but no bytes in a mini stream of 5 mini sectors. In
// "siblings form a cycle", Workbook points back to Small, which already points to Workbook.
const std::vector<Damage> kDamages = {
    {"nothing damaged", [](BuiltDocument&) {}, kOpens, kOpens},
    // Header.
    {"shorter than the header", [](BuiltDocument& d) { d.bytes.resize(300); }, kFile, kFile},
    {"wrong byte order mark", [](BuiltDocument& d) { d.set16(header::kByteOrder, 0xFEFF); }, kFile, kFile},
    {"sector shift 10", [](BuiltDocument& d) { d.set16(header::kSectorShift, 10); }, kFile, kFile},
    {"version 3 with 4096-byte sectors", [](BuiltDocument& d) { d.set16(header::kSectorShift, 12); }, kFile, kFile},
    {"major version 5", [](BuiltDocument& d) { d.set16(header::kMajorVersion, 5); }, kFile, kFile},
    {"mini sector shift 7", [](BuiltDocument& d) { d.set16(header::kMiniSectorShift, 7); }, kFile, kFile},
    {"mini stream cutoff 2048", [](BuiltDocument& d) { d.set32(header::kMiniStreamCutoff, 2048); }, kFile, kFile},
    {"no FAT sectors", [](BuiltDocument& d) { d.set32(header::kFatSectorCount, 0); }, kFile, kFile},
    // A real file (the corpus's fuzzed MSAT sample) announces millions of FAT sectors and
    // leaves garbage after the list's end: only the sectors the file can have are read.
    {"absurd FAT sector count, garbage after the DIFAT's end",
     [](BuiltDocument& d) {
       // The file has 22 sectors, so the announced count cannot be true.
       d.set32(header::kFatSectorCount, 8388609);
       // Only slot 0 of the list is in use; slot 20 comes well after the first free one, and its
       // number lies far outside the file.
       d.set32(header::kDifat + 4 * 20, 0xFF001AFF);
     },
     kOpens, kOpens},
    {"unusual minor version and class id", [](BuiltDocument& d) { d.set16(header::kMinorVersion, 0x3B); d.set32(8, 1); },
     kOpens, kOpens},
    // FAT and directory.
    {"FAT sector outside the file", [](BuiltDocument& d) { d.set32(header::kDifat, 1000000); }, kFile, kFile},
    {"FAT sector number is a marker", [](BuiltDocument& d) { d.set32(header::kDifat, kMaxRegularSector); }, kFile, kFile},
    {"directory starts outside the file", [](BuiltDocument& d) { d.set32(header::kFirstDirectorySector, 5000); }, kFile, kFile},
    {"directory chain loops",
     [](BuiltDocument& d) { d.set32(d.fatEntryOffset(d.directorySectors[0]), d.directorySectors[0]); }, kFile, kFile},
    {"first entry is not the root", [](BuiltDocument& d) { d.bytes[d.entryOffset(0) + entry::kType] = 1; }, kFile, kFile},
    {"siblings form a cycle", [](BuiltDocument& d) { d.set32(d.entryOffset(1) + entry::kRight, 2); }, kFile, kFile},
    {"entry is its own sibling", [](BuiltDocument& d) { d.set32(d.entryOffset(2) + entry::kLeft, 2); }, kFile, kFile},
    {"root reached again as a sibling", [](BuiltDocument& d) { d.set32(d.entryOffset(1) + entry::kLeft, 0); }, kFile, kFile},
    {"sibling outside the directory", [](BuiltDocument& d) { d.set32(d.entryOffset(1) + entry::kRight, 1000); }, kFile, kFile},
    {"root child outside the directory", [](BuiltDocument& d) { d.set32(d.entryOffset(0) + entry::kChild, 77); }, kFile, kFile},
    // The regular stream's chain.
    {"chain loops", [](BuiltDocument& d) { d.set32(d.fatEntryOffset(d.chains[0][3]), d.chains[0][1]); }, kStream, kOpens},
    {"chain loops on itself", [](BuiltDocument& d) { d.set32(d.fatEntryOffset(d.chains[0][0]), d.chains[0][0]); }, kStream, kOpens},
    {"chain points outside the file", [](BuiltDocument& d) { d.set32(d.fatEntryOffset(d.chains[0][0]), 100000); }, kStream, kOpens},
    {"chain ends early", [](BuiltDocument& d) { d.set32(d.fatEntryOffset(d.chains[0][5]), kEndOfChain); }, kStream, kOpens},
    {"chain runs on past the stream's size",
     [](BuiltDocument& d) { d.set32(d.fatEntryOffset(d.chains[0].back()), d.directorySectors[0]); }, kStream, kOpens},
    {"chain has a free sector", [](BuiltDocument& d) { d.set32(d.fatEntryOffset(d.chains[0][2]), kFreeSector); }, kStream, kOpens},
    {"chain runs into a FAT sector", [](BuiltDocument& d) { d.set32(d.fatEntryOffset(d.chains[0][2]), d.fatSectors[0]); },
     kStream, kOpens},
    {"chain starts outside the file", [](BuiltDocument& d) { d.set32(d.entryOffset(1) + entry::kStartSector, 999999); },
     kStream, kOpens},
    {"absurd stream size", [](BuiltDocument& d) { d.set32(d.entryOffset(1) + entry::kSize, 0xFFFFFFFF); }, kStream, kOpens},
    // The mini stream.
    {"mini chain loops", [](BuiltDocument& d) { d.set32(d.miniFatEntryOffset(d.chains[1][2]), d.chains[1][0]); }, kOpens, kStream},
    {"mini sector beyond the mini FAT", [](BuiltDocument& d) { d.set32(d.miniFatEntryOffset(d.chains[1][0]), 1000); },
     kOpens, kStream},
    {"mini sector beyond the mini stream", [](BuiltDocument& d) { d.set32(d.miniFatEntryOffset(d.chains[1][0]), 100); },
     kOpens, kStream},
    {"mini chain ends early", [](BuiltDocument& d) { d.set32(d.miniFatEntryOffset(d.chains[1][1]), kEndOfChain); },
     kOpens, kStream},
    {"mini stream's own chain runs on",
     [](BuiltDocument& d) { d.set32(d.fatEntryOffset(rootMiniStreamStart(d)), d.directorySectors[0]); }, kOpens, kStream},
    {"mini stream starts outside the file", [](BuiltDocument& d) { d.set32(d.entryOffset(0) + entry::kStartSector, 77777); },
     kOpens, kStream},
    {"absurd mini stream size", [](BuiltDocument& d) { d.set32(d.entryOffset(0) + entry::kSize, 0xFFFFFFF0); }, kOpens, kStream},
    {"mini FAT chain loops",
     [](BuiltDocument& d) { d.set32(d.fatEntryOffset(d.miniFatSectors[0]), d.miniFatSectors[0]); }, kOpens, kStream},
    {"mini FAT starts outside the file", [](BuiltDocument& d) { d.set32(header::kFirstMiniFatSector, 88888); }, kOpens, kStream},
};

TEST(CorruptInput, EachDamageGivesACleanAnswer) {
  // Built once, since each check works on its own copy.
  BuiltDocument sound = soundDocument();
  for (const Damage& damage : kDamages) check(damage, sound);
}

TEST(CorruptInput, AbsurdVersion4StreamSizeIsRefused) {
  BuiltDocument doc = soundDocument(4);
  // Entry 1 is Workbook. Version 4 is used here because it gives the size field its full 64 bits.
  doc.set64(doc.entryOffset(1) + entry::kSize, std::uint64_t{1} << 62);
  // The damage is already in the document, so the case itself changes nothing. Small is untouched
  // and must still open.
  check({"size of 2^62 bytes", [](BuiltDocument&) {}, kStream, kOpens}, doc);
  // With this size, rounding up to whole sectors by adding 4095 would wrap around to 4094 and give
  // zero sectors, so the size has to be refused before such arithmetic can mislead.
  doc.set64(doc.entryOffset(1) + entry::kSize, ~std::uint64_t{0});
  check({"size of 2^64 - 1 bytes", [](BuiltDocument&) {}, kStream, kOpens}, doc);
}

TEST(CorruptInput, StreamWhoseBytesAreCutOffIsRefused) {
  DocumentPlan plan = documentWithStreams(3, {{u"Workbook", patternBytes(9000)}, {u"Small", patternBytes(300, 7)}});
  // In plain order Workbook's last sector is also the last of the file, so shortening the file
  // cuts into that stream and nothing else.
  plan.scatter = false;
  BuiltDocument doc = buildDocument(plan);
  // The last of the 18 sectors holds 9000 % 512 = 296 bytes. It is sector 21 at offset 11264, so
  // the stream's content ends at 11560 while the file is 11776 bytes long.
  std::uint64_t end = doc.sectorOffset(doc.chains[0].back()) + 9000 % 512;
  // Only padding is lost here: a last sector that is incomplete in the file is accepted as long as
  // the stream's own bytes are all there.
  check({"cut at the stream's last byte", [end](BuiltDocument& d) { d.bytes.resize(end); }, kOpens, kOpens}, doc);
  check({"cut one byte before it", [end](BuiltDocument& d) { d.bytes.resize(end - 1); }, kStream, kOpens}, doc);
}

// Random damage anywhere in the header, tables and directory: whatever the reader makes
// of it, it answers, reads within the file and ends (the sanitizer build checks memory).
TEST(CorruptInput, RandomDamageAlwaysGivesAnAnswer) {
  for (int version : {3, 4}) {
    BuiltDocument sound = buildDocument(documentWithStreams(
        version, {{u"Workbook", patternBytes(9000)}, {u"Small", patternBytes(300, 7)}, {u"Tiny", patternBytes(1)}}));
    std::filesystem::path path = qvorn::testing::scratchDir() / "random.cfb";
    // The fixed seed makes each run produce the same damage, so a failure can be repeated.
    std::uint64_t seed = 12345;
    auto next = [&seed] {
      // A linear congruential generator; the unsigned product wraps modulo 2^64 by design. The
      // upper 31 bits are used because the low bits of such a generator repeat after short
      // periods.
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<std::uint32_t>(seed >> 33);
    };
    // The structures: header, FAT, directory and mini FAT sit before the stream data.
    std::size_t structures = static_cast<std::size_t>(sound.sectorOffset(sound.miniFatSectors.back()) + sound.sectorSize);
    // Damage falls only on the structures, in version 3 the first 2048 bytes: the header, then one
    // sector each of FAT, directory and mini FAT.
    for (int round = 0; round < 400; ++round) {
      BuiltDocument doc = sound;
      for (int flips = 1 + static_cast<int>(next() % 4); flips > 0; --flips) {
        std::size_t at = next() % structures;
        // About a third of the changes write 0xFF, the byte that the format's special sector
        // numbers are largely made of. A random byte may equal the old one, so a round can leave
        // the file sound.
        doc.bytes[at] = next() % 3 == 0 ? 0xFF : static_cast<std::uint8_t>(next());
      }
      qvorn::testing::writeFileBytes(path, doc.bytes);
      Status status = Status::Ok;
      auto file = CompoundFile::open(path, status);
      // Refusing the file or a stream is a valid answer. What is being tested is that each call
      // returns.
      if (!file) continue;
      for (const DirectoryEntry& entry : file->rootElements()) {
        auto reader = file->openStream(entry, status);
        if (!reader) continue;
        // The size may itself be damaged, so the buffer is capped at 1 MiB.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(reader->size(), 1 << 20)));
        // A reader that was handed out has to deliver the bytes its size promises.
        EXPECT_EQ(reader->read(bytes.data(), bytes.size()), bytes.size());
      }
    }
  }
}

// The DIFAT only comes into play past 109 FAT sectors; a 16 MB document has two DIFAT
// sectors, written here by the production writer and then damaged.
TEST(CorruptInput, DamagedDifatIsRefused) {
  std::filesystem::path folder = qvorn::testing::scratchDir();
  Status status = Status::Ok;
  auto writer = CompoundWriter::create(folder / "big.cfb", status);
  ASSERT_NE(writer, nullptr);
  // 31250 sectors of content need at least 245 FAT sectors. The header lists 109 of them, and the
  // remaining 136 or more exceed the 127 that fit in one DIFAT sector.
  std::vector<std::uint8_t> content = patternBytes(16'000'000);
  ASSERT_EQ(writer->createStream(u"Workbook", status)->write(content.data(), content.size()), Status::Ok);
  ASSERT_EQ(writer->commit(), Status::Ok);
  // Only the bytes are filled in. The default sector size of 512 makes sectorOffset usable, but
  // the lists of sectors stay empty, so the FAT and directory offset helpers would throw here.
  BuiltDocument doc;
  doc.bytes = qvorn::testing::readFileBytes(folder / "big.cfb");
  ASSERT_EQ(doc.get32(header::kDifatSectorCount), 2u);
  std::uint32_t firstDifat = doc.get32(header::kFirstDifatSector);
  std::uint64_t difatOffset = doc.sectorOffset(firstDifat);

  // A DIFAT sector holds 127 FAT sector numbers and, in its last four bytes at 127 * 4 = 508, the
  // number of the next DIFAT sector. Offset 8 is the third number listed, that is FAT sector index
  // 111 counting the 109 in the header.
  struct Case {
    const char* what;
    std::function<void(BuiltDocument&)> apply;
    bool opens;
  } cases[] = {
      {"sound", [](BuiltDocument&) {}, true},
      {"DIFAT sector links to itself", [&](BuiltDocument& d) { d.set32(difatOffset + 127 * 4, firstDifat); }, false},
      {"DIFAT lists a FAT sector outside the file", [&](BuiltDocument& d) { d.set32(difatOffset + 8, 0x00FFFFFF); }, false},
      {"first DIFAT sector outside the file", [](BuiltDocument& d) { d.set32(header::kFirstDifatSector, 0x01000000); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuiltDocument damaged = doc;
    c.apply(damaged);
    qvorn::testing::writeFileBytes(folder / "damaged.cfb", damaged.bytes);
    auto file = CompoundFile::open(folder / "damaged.cfb", status);
    // Stays empty whether the file or only the stream is refused; the test accepts either stage as
    // the place where the damage is found.
    std::optional<StreamReader> reader;
    if (file) reader = file->openStream(file->rootElements().at(0), status);
    EXPECT_EQ(reader.has_value(), c.opens);
    if (reader) {
      std::vector<std::uint8_t> bytes(content.size());
      EXPECT_EQ(reader->read(bytes.data(), bytes.size()), content.size());
      // Comparing all the bytes shows that the part of the FAT reached through both DIFAT sectors
      // was read in the right order.
      EXPECT_TRUE(bytes == content);
    }
  }
}

}  // namespace
}  // namespace qvorn::cfb
