// Reading compound files made by the test's own builder: both sector sizes, the mini
// stream, scattered chains, the directory's listing order, and the stream operations.

#include <gtest/gtest.h>

#include "document_builder.h"
#include "platform/cfb/compound_file.h"
#include "test_tools.h"

namespace qvorn::cfb {
namespace {

using testing::BuiltDocument;
using testing::buildDocument;
using testing::DocumentPlan;
using testing::documentWithStreams;
using testing::EntryPlan;
using testing::patternBytes;

std::unique_ptr<CompoundFile> openBuilt(const BuiltDocument& doc, const std::string& name = "doc.cfb") {
  std::filesystem::path path = qvorn::testing::scratchDir() / name;
  qvorn::testing::writeFileBytes(path, doc.bytes);
  Status status = Status::Ok;
  auto file = CompoundFile::open(path, status);
  EXPECT_EQ(status, file ? Status::Ok : status);
  return file;
}

std::vector<std::uint8_t> readAll(StreamReader& reader, std::size_t pieceSize) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> piece(pieceSize);
  for (std::size_t got; (got = reader.read(piece.data(), piece.size())) > 0;) bytes.insert(bytes.end(), piece.begin(), piece.begin() + got);
  return bytes;
}

const DirectoryEntry& element(const CompoundFile& file, std::u16string_view name) {
  for (const DirectoryEntry& entry : file.rootElements()) {
    if (entry.name == name) return entry;
  }
  throw std::runtime_error("no such element");
}

// Sizes at the edges of mini sectors, the mini stream cutoff and both sector sizes.
const std::vector<std::size_t> kSizes = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 8192, 12289, 70000};

TEST(CompoundReader, ReadsEveryStreamOfBothVersionsByteForByte) {
  for (int version : {3, 4}) {
    std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>> streams;
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
      streams.emplace_back(u"S" + std::u16string(1, static_cast<char16_t>(u'a' + i)),
                           patternBytes(kSizes[i], static_cast<std::uint8_t>(i)));
    }
    auto file = openBuilt(buildDocument(documentWithStreams(version, streams)));
    ASSERT_NE(file, nullptr) << "version " << version;
    EXPECT_EQ(file->majorVersion(), version);
    for (const auto& [name, content] : streams) {
      Status status = Status::Ok;
      auto reader = file->openStream(element(*file, name), status);
      ASSERT_TRUE(reader) << "version " << version << " size " << content.size();
      EXPECT_EQ(reader->size(), content.size());
      // Whole reads, and reads in pieces that straddle every sector boundary.
      EXPECT_EQ(readAll(*reader, 1 << 20), content) << "version " << version << " size " << content.size();
      reader->seek(0, SeekOrigin::Begin);
      EXPECT_EQ(readAll(*reader, 37), content) << "version " << version << " size " << content.size();
    }
  }
}

TEST(CompoundReader, ListsTheRootElementsInTreeOrderAndNotTheChildrenOfStorages) {
  // Ids in one order, tree in another: in order the tree reads B, Sub, Stream2, Zed.
  DocumentPlan plan;
  plan.contents = {patternBytes(10), patternBytes(5000), patternBytes(3)};
  plan.entries = {
      EntryPlan{u"Root Entry", 5, kNoStream, kNoStream, 3},
      EntryPlan{u"Zed", 2, kNoStream, kNoStream, kNoStream, 0},
      EntryPlan{u"B", 2, kNoStream, kNoStream, kNoStream, 1},
      EntryPlan{u"Stream2", 2, 4, 1, kNoStream, 2},
      EntryPlan{u"Sub", 1, 2, kNoStream, 5},
      EntryPlan{u"Inner", 2},
  };
  auto file = openBuilt(buildDocument(plan));
  ASSERT_NE(file, nullptr);
  std::vector<std::u16string> names;
  for (const DirectoryEntry& entry : file->rootElements()) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"B", u"Sub", u"Stream2", u"Zed"}));
  EXPECT_EQ(element(*file, u"Sub").type, EntryType::Storage);
  Status status = Status::Ok;
  EXPECT_FALSE(file->openStream(element(*file, u"Sub"), status));
}

TEST(CompoundReader, PassesOverGarbageEntriesInTheTreeWithTheLinksTheyHold) {
  // A real file (the corpus's fuzzed MSAT sample) has entries of unknown type, with
  // random links, hanging off valid ones; they are not elements and are not followed.
  DocumentPlan plan = documentWithStreams(3, {{u"Workbook", patternBytes(5000)}});
  plan.entries.push_back(EntryPlan{u"\xFFFF\xFFFF", 110, 0x7000000, 0x600000, 3});
  plan.entries.push_back(EntryPlan{u"", 0, 1, 1, 1});
  plan.entries[1].left = 2;
  plan.entries[1].right = 3;
  auto file = openBuilt(buildDocument(plan));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->rootElements().size(), 1u);
  EXPECT_EQ(file->rootElements()[0].name, u"Workbook");
}

TEST(CompoundReader, IgnoresTheUpperHalfOfVersion3StreamSizes) {
  BuiltDocument doc = buildDocument(documentWithStreams(3, {{u"Book", patternBytes(5000)}}));
  doc.set32(doc.entryOffset(1) + entry::kSize + 4, 0xDEADBEEF);
  auto file = openBuilt(doc);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->rootElements()[0].size, 5000u);
  Status status = Status::Ok;
  auto reader = file->openStream(file->rootElements()[0], status);
  ASSERT_TRUE(reader);
  EXPECT_EQ(readAll(*reader, 4096), patternBytes(5000));
}

TEST(CompoundReader, StreamMayEndInsideATruncatedLastSector) {
  // Some producers stop writing after the stream's last byte (the corpus has such files).
  DocumentPlan plan = documentWithStreams(3, {{u"Book", patternBytes(4600)}});
  plan.scatter = false;
  BuiltDocument doc = buildDocument(plan);
  doc.bytes.resize(doc.sectorOffset(doc.chains[0].back()) + 4600 % 512);
  auto file = openBuilt(doc);
  ASSERT_NE(file, nullptr);
  Status status = Status::Ok;
  auto reader = file->openStream(file->rootElements()[0], status);
  ASSERT_TRUE(reader);
  EXPECT_EQ(readAll(*reader, 4096), patternBytes(4600));
}

TEST(CompoundReader, SeekReadAndCloneFollowTheStreamRules) {
  auto content = patternBytes(10000);
  auto file = openBuilt(buildDocument(documentWithStreams(4, {{u"Workbook", content}})));
  ASSERT_NE(file, nullptr);
  Status status = Status::Ok;
  auto reader = file->openStream(file->rootElements()[0], status);
  ASSERT_TRUE(reader);

  std::uint8_t bytes[8];
  ASSERT_TRUE(reader->seek(4094, SeekOrigin::Begin));
  ASSERT_EQ(reader->read(bytes, 4), 4u);  // across a sector boundary of a reversed chain
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4), std::vector<std::uint8_t>(content.begin() + 4094, content.begin() + 4098));

  StreamReader clone = reader->clone();
  EXPECT_EQ(clone.position(), 4098u);
  ASSERT_TRUE(clone.seek(-2, SeekOrigin::End));
  EXPECT_EQ(clone.read(bytes, 8), 2u);  // short at the end
  EXPECT_EQ(reader->position(), 4098u);  // the original did not move
  ASSERT_EQ(reader->read(bytes, 1), 1u);
  EXPECT_EQ(bytes[0], content[4098]);

  EXPECT_FALSE(reader->seek(-1, SeekOrigin::Begin));
  EXPECT_FALSE(reader->seek(-5000, SeekOrigin::Current));
  EXPECT_EQ(reader->position(), 4099u);
  EXPECT_TRUE(reader->seek(-10000, SeekOrigin::End));
  EXPECT_EQ(reader->position(), 0u);
  EXPECT_TRUE(reader->seek(20000, SeekOrigin::Begin));  // past the end: allowed, reads nothing
  EXPECT_EQ(reader->read(bytes, 8), 0u);
  EXPECT_FALSE(reader->seek(0, static_cast<SeekOrigin>(3)));
  EXPECT_EQ(reader->position(), 20000u);
}

}  // namespace
}  // namespace qvorn::cfb
