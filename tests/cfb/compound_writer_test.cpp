// Writing compound files: what is written reads back exactly, the directory is a valid
// red-black search tree, and the document replaces its target only at commit.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "document_builder.h"
#include "platform/cfb/compound_file.h"
#include "platform/cfb/compound_writer.h"
#include "platform/cfb/directory_order.h"
#include "platform/cfb/little_endian.h"
#include "test_tools.h"

namespace qvorn::cfb {
namespace {

using testing::patternBytes;

// Looks for the name among the root's elements, compared exactly, and returns the stream's whole
// content. A missing or unreadable stream adds a test failure and gives an empty vector, so the
// result alone does not tell a failure from a stream of size zero.
std::vector<std::uint8_t> readStream(const CompoundFile& file, std::u16string_view name) {
  for (const DirectoryEntry& entry : file.rootElements()) {
    if (entry.name != name) continue;
    Status status = Status::Ok;
    auto reader = file.openStream(entry, status);
    // ASSERT returns without a value and so cannot be used in a function with a result; hence
    // EXPECT, followed by an explicit early return.
    EXPECT_TRUE(reader) << describe(status);
    if (!reader) return {};
    std::vector<std::uint8_t> bytes(reader->size());
    EXPECT_EQ(reader->read(bytes.data(), bytes.size()), bytes.size());
    return bytes;
  }
  ADD_FAILURE() << "no such stream";
  return {};
}

// Gives bare file names as a set, because directory_iterator promises no order. Comparing the
// whole set reveals a leftover working file as well as a missing target.
std::set<std::string> folderListing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::unique_ptr<CompoundWriter> writerFor(const std::filesystem::path& path) {
  Status status = Status::Ok;
  auto writer = CompoundWriter::create(path, status);
  EXPECT_NE(writer, nullptr) << describe(status);
  return writer;
}

// Feeds the bytes in pieces, the last one shorter: 4097 bytes in pieces of 1000 make four full
// writes and one of 97. Empty input makes no write call at all. The piece must not be zero, or the
// loop would not advance. A failed ASSERT leaves only this helper, not the calling test.
void writeIn(StreamWriter& stream, const std::vector<std::uint8_t>& bytes, std::size_t piece) {
  for (std::size_t done = 0; done < bytes.size(); done += piece) {
    ASSERT_EQ(stream.write(bytes.data() + done, std::min(piece, bytes.size() - done)), Status::Ok);
  }
}

TEST(CompoundWriter, StreamsOfEverySizeReadBackExactly) {
  // The sizes sit on and beside the points where the layout changes: 64 is a mini sector, 512 a
  // sector, and 4096 the size at which a stream leaves the mini stream. 100000 bytes take 196
  // sectors, more than the 128 entries of one FAT sector.
  const std::vector<std::size_t> sizes = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 100000};
  std::filesystem::path path = qvorn::testing::scratchDir() / "sizes.cfb";
  auto writer = writerFor(path);
  Status status = Status::Ok;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    StreamWriter* stream = writer->createStream(u"Stream" + std::u16string(1, static_cast<char16_t>(u'A' + i)), status);
    ASSERT_NE(stream, nullptr);
    // The index salts the pattern, so content that ends up under another stream's name does not
    // compare equal.
    writeIn(*stream, patternBytes(sizes[i], static_cast<std::uint8_t>(i)), 1000);
  }
  ASSERT_EQ(writer->commit(), Status::Ok);
  auto file = CompoundFile::open(path, status);
  ASSERT_NE(file, nullptr) << describe(status);
  ASSERT_EQ(file->rootElements().size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_TRUE(readStream(*file, u"Stream" + std::u16string(1, static_cast<char16_t>(u'A' + i))) ==
                patternBytes(sizes[i], static_cast<std::uint8_t>(i)))
        << "size " << sizes[i];
  }
}

// Writes, patches and reads back across the stream's extents: the buffered one at the
// end, earlier ones already in the file, and ones a seek skipped over.
TEST(CompoundWriter, SeekingWritesOverAndPastTheEndAcrossExtents) {
  std::filesystem::path path = qvorn::testing::scratchDir() / "seek.cfb";
  auto writer = writerFor(path);
  Status status = Status::Ok;
  StreamWriter& stream = *writer->createStream(u"S", status);
  constexpr std::size_t kExtent = StreamWriter::kExtentSize;
  std::vector<std::uint8_t> expected = patternBytes(kExtent + 1000);
  writeIn(stream, expected, 777);
  // Makes the same change in the stream and in the expected bytes. Growing the expectation with
  // zeros states the rule that bytes skipped by a seek read back as zero.
  auto patch = [&](std::uint64_t at, std::vector<std::uint8_t> bytes) {
    ASSERT_TRUE(stream.seek(static_cast<std::int64_t>(at), SeekOrigin::Begin));
    ASSERT_EQ(stream.write(bytes.data(), bytes.size()), Status::Ok);
    if (expected.size() < at + bytes.size()) expected.resize(at + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
  };
  patch(2, {0xAA, 0xBB});                    // in an extent already in the file
  patch(kExtent - 1, {0xCC, 0xDD});          // across the boundary into the buffered one
  // The expectation grows from kExtent + 1000 to kExtent + 5001 bytes, with 4000 zeros between the
  // old end and the new byte.
  patch(kExtent + 5000, {0xEE});             // past the end within the buffered extent
  patch(3 * kExtent + 10, {0x11, 0x22});     // past an extent that is never written
  // This byte falls among the zeros that the seek to kExtent + 5000 left behind, so a gap has to
  // be writable later like any other part.
  patch(kExtent + 4000, {0x33});             // back into an extent now in the file
  EXPECT_EQ(stream.size(), expected.size());
  ASSERT_TRUE(stream.seek(0, SeekOrigin::Begin));
  // Ten bytes more than the stream holds, so that the read has to stop at the end and report the
  // shorter count.
  std::vector<std::uint8_t> back(expected.size() + 10);
  ASSERT_EQ(stream.read(back.data(), back.size()), expected.size());
  back.resize(expected.size());
  EXPECT_TRUE(back == expected);
  // A refused seek must not move the position, which the full read left at the end of the stream.
  EXPECT_FALSE(stream.seek(-1, SeekOrigin::Begin));
  EXPECT_EQ(stream.position(), expected.size());

  ASSERT_EQ(writer->commit(), Status::Ok);
  auto file = CompoundFile::open(path, status);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(readStream(*file, u"S") == expected);
}

TEST(CompoundWriter, StreamsStopAtTheLargestSizeTheFormatHolds) {
  auto writer = writerFor(qvorn::testing::scratchDir() / "limit.cfb");
  Status status = Status::Ok;
  StreamWriter& stream = *writer->createStream(u"S", status);
  // Seeking to the limit itself is allowed and does not enlarge the stream. Only the write that
  // would pass the limit fails, and the size stays at zero.
  ASSERT_TRUE(stream.seek(static_cast<std::int64_t>(kMaxVersion3StreamSize), SeekOrigin::Begin));
  std::uint8_t byte = 1;
  EXPECT_EQ(stream.write(&byte, 1), Status::TooLarge);
  EXPECT_EQ(stream.size(), 0u);
}

TEST(CompoundWriter, ElementNamesAreCheckedAndReusedWithoutRegardToCase) {
  auto writer = writerFor(qvorn::testing::scratchDir() / "names.cfb");
  Status status = Status::Ok;
  // A name field holds 32 UTF-16 units including the terminator, so 32 characters are one too many
  // and 31 just fit. The last name is built with an explicit length, since the constructor would
  // otherwise stop at the embedded null.
  for (const std::u16string& bad : {std::u16string(), std::u16string(32, u'x'), std::u16string(u"a/b"), std::u16string(u"a\\b"),
                             std::u16string(u"a:b"), std::u16string(u"a!b"), std::u16string(u"a\0b", 3)}) {
    EXPECT_EQ(writer->createStream(bad, status), nullptr);
    EXPECT_EQ(status, Status::InvalidName);
  }
  StreamWriter* first = writer->createStream(std::u16string(31, u'x'), status);
  ASSERT_NE(first, nullptr);
  StreamWriter* book = writer->createStream(u"Book", status);
  std::uint8_t byte = 7;
  ASSERT_EQ(book->write(&byte, 1), Status::Ok);
  // A name differing only in case finds the existing stream: the same StreamWriter comes back,
  // emptied of the byte written before.
  StreamWriter* again = writer->createStream(u"BOOK", status);
  EXPECT_EQ(again, book);
  EXPECT_EQ(again->size(), 0u);
}

// Reads the directory of a file this writer made (its FAT fits the header's 109 entries).
struct RawEntry {
  std::u16string name;
  // As the checks below read them, type 5 is the root and 2 a stream; colour 0 is red and 1 black.
  std::uint8_t type, color;
  // Links are entry ids, which are also indices into the vector from rawDirectory; kNoStream means
  // no link.
  std::uint32_t left, right, child;
};

std::vector<RawEntry> rawDirectory(const std::vector<std::uint8_t>& bytes) {
  // The header takes the first 512 bytes, so sector 0 starts at byte 512. The fixed size means
  // this helper reads only files with 512-byte sectors.
  auto sector = [&](std::uint32_t s) { return bytes.data() + (std::size_t{s} + 1) * 512; };
  // A FAT sector holds 128 entries. For sector 130 the header's list is read at slot 1, and the
  // entry lies 8 bytes into the FAT sector named there.
  auto fatEntry = [&](std::uint32_t s) { return load32(sector(load32(bytes.data() + header::kDifat + 4 * (s / 128))) + 4 * (s % 128)); };
  std::vector<RawEntry> entries;
  // Follows the directory's own chain without any guard against loops or bad numbers, so it is fit
  // only for files the writer has just produced.
  for (std::uint32_t s = load32(bytes.data() + header::kFirstDirectorySector); s != kEndOfChain; s = fatEntry(s)) {
    for (int i = 0; i < 4; ++i) {
      // A sector holds four entries of 128 bytes. Unused ones are kept too, because dropping them
      // would shift the ids that the links refer to.
      const std::uint8_t* e = sector(s) + 128 * i;
      RawEntry raw{{}, e[entry::kType], e[entry::kColor], load32(e + entry::kLeft), load32(e + entry::kRight), load32(e + entry::kChild)};
      // The stored length counts bytes and includes the terminator: "Root Entry" has 22, which
      // gives 11 units, of which 10 are copied. Adding one to k rather than subtracting from the
      // length keeps an unused entry of length 0 from wrapping around.
      for (std::size_t k = 0; k + 1 < load16(e + entry::kNameLength) / 2u; ++k) raw.name.push_back(static_cast<char16_t>(load16(e + 2 * k)));
      entries.push_back(raw);
    }
  }
  return entries;
}

// Answers the black height of the subtree, checking order and colours on the way.
int checkRedBlack(const std::vector<RawEntry>& entries, std::uint32_t node, const std::u16string* low,
                  const std::u16string* high, bool parentRed, std::vector<std::u16string>& inOrder) {
  // An absent child counts as one black node, so a black leaf has height 2 and a red leaf height
  // 1.
  if (node == kNoStream) return 1;
  // The checked access throws if a link points outside the directory.
  const RawEntry& e = entries.at(node);
  EXPECT_EQ(e.type, 2);
  // The bounds are the names of the nearest ancestors on either side, null where there is none.
  // Comparing with them, and not just with the parent, catches an entry that is misplaced deeper
  // down; being strict, it also refuses equal names.
  if (low) {
    EXPECT_LT(compareElementNames(*low, e.name), 0);
  }
  if (high) {
    EXPECT_LT(compareElementNames(e.name, *high), 0);
  }
  bool red = e.color == 0;
  EXPECT_FALSE(red && parentRed) << "two red entries in a row";
  int left = checkRedBlack(entries, e.left, low, &e.name, red, inOrder);
  // Recording the name between the two subtrees yields the names in search order, which the caller
  // compares with a sorted list.
  inOrder.push_back(e.name);
  int right = checkRedBlack(entries, e.right, &e.name, high, red, inOrder);
  EXPECT_EQ(left, right) << "unequal black heights below " << node;
  // Unequal sides have already been reported, so either may stand for the height. A black node
  // with two red leaves gets 1 from each and answers 2.
  return left + (red ? 0 : 1);
}

TEST(CompoundWriter, DirectoryIsAValidRedBlackSearchTree) {
  std::filesystem::path folder = qvorn::testing::scratchDir();
  // Each count gives a tree of another shape, from a lone root to several levels with the lowest
  // only partly filled. Each round's commit replaces the same file.
  for (int count = 1; count <= 40; ++count) {
    SCOPED_TRACE(count);
    auto writer = writerFor(folder / "tree.cfb");
    Status status = Status::Ok;
    std::vector<std::u16string> names;
    for (int i = 0; i < count; ++i) {
      // Names of mixed lengths and cases, created out of order.
      int k = (i * 41) % count;  // 41 is prime and above every count, so each k once
      // For k = 27 this gives "sxxb1". The last two characters alone identify k, so no two names
      // are equal even when case is ignored.
      std::u16string name = (k % 2 ? u"s" : u"S") + std::u16string(static_cast<std::size_t>(k % 5), u'x') +
                            std::u16string(1, static_cast<char16_t>(u'a' + k % 26)) + std::u16string(1, static_cast<char16_t>(u'0' + k / 26));
      names.push_back(name);
      ASSERT_NE(writer->createStream(name, status), nullptr);
    }
    ASSERT_EQ(writer->commit(), Status::Ok);
    std::vector<RawEntry> entries = rawDirectory(qvorn::testing::readFileBytes(folder / "tree.cfb"));
    ASSERT_EQ(entries[0].type, 5);
    ASSERT_EQ(entries[0].name, u"Root Entry");
    std::uint32_t root = entries[0].child;
    ASSERT_NE(root, kNoStream);
    EXPECT_EQ(entries[root].color, 1) << "the tree's root is black";
    std::vector<std::u16string> inOrder;
    checkRedBlack(entries, root, nullptr, nullptr, false, inOrder);
    // Sorts by the directory's own comparison, since plain string order would differ. Equality
    // with the walk also proves that no stream is missing from the tree or linked twice.
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return compareElementNames(a, b) < 0; });
    EXPECT_EQ(inOrder, names);
  }
}

TEST(CompoundWriter, TargetChangesOnlyAtCommit) {
  std::filesystem::path folder = qvorn::testing::scratchDir();
  std::filesystem::path target = folder / "book.xls";
  qvorn::testing::writeFileBytes(target, {'o', 'l', 'd'});
  auto writer = writerFor(target);
  Status status = Status::Ok;
  std::vector<std::uint8_t> content = patternBytes(5000);
  writeIn(*writer->createStream(u"Workbook", status), content, 5000);
  EXPECT_EQ(qvorn::testing::readFileBytes(target), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

  ASSERT_EQ(writer->commit(), Status::Ok);
  EXPECT_EQ(folderListing(folder), std::set<std::string>{"book.xls"});
  auto file = CompoundFile::open(target, status);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(readStream(*file, u"Workbook") == content);

  // Further writes reach the target only with the next commit.
  StreamWriter& again = *writer->createStream(u"Workbook", status);
  // Asking for the existing name emptied the stream, so these 70 bytes replace the 5000. The
  // content thereby moves from regular sectors to the mini stream.
  writeIn(again, patternBytes(70), 70);
  writeIn(*writer->createStream(u"Other", status), patternBytes(300000), 4096);
  file = CompoundFile::open(target, status);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(readStream(*file, u"Workbook") == content);
  EXPECT_EQ(folderListing(folder), std::set<std::string>{"book.xls"});  // the next document has no name yet
  // The CompoundFile opened above is still alive here, so the commit has to succeed while a reader
  // of the previous document exists.
  ASSERT_EQ(writer->commit(), Status::Ok);
  file = CompoundFile::open(target, status);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(readStream(*file, u"Workbook") == patternBytes(70));
  EXPECT_TRUE(readStream(*file, u"Other") == patternBytes(300000));
  EXPECT_EQ(folderListing(folder), std::set<std::string>{"book.xls"});
}

TEST(CompoundWriter, StreamGrowsAcrossCommits) {
  std::filesystem::path target = qvorn::testing::scratchDir() / "grow.cfb";
  auto writer = writerFor(target);
  Status status = Status::Ok;
  // The same StreamWriter is used through all the commits: a commit must neither invalidate it nor
  // move its position, as the next write simply continues.
  StreamWriter& stream = *writer->createStream(u"Workbook", status);
  std::vector<std::uint8_t> content = patternBytes(900000);
  std::size_t sizes[] = {3000, 300000, 600001, 900000};  // mini, then one, two and four extents
  std::size_t done = 0;
  for (std::size_t size : sizes) {
    // Only the new bytes are written: 3000, then 297000, 300001 and 299999.
    ASSERT_EQ(stream.write(content.data() + done, size - done), Status::Ok);
    done = size;
    ASSERT_EQ(writer->commit(), Status::Ok);
    auto file = CompoundFile::open(target, status);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(readStream(*file, u"Workbook") == std::vector<std::uint8_t>(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(size)))
        << size;
  }
}

TEST(CompoundWriter, AbandonedWriteLeavesTheTargetAndNoOtherFile) {
  std::filesystem::path folder = qvorn::testing::scratchDir();
  std::filesystem::path target = folder / "book.xls";
  qvorn::testing::writeFileBytes(target, {'o', 'l', 'd'});
  {
    // Leaving this block destroys the writer without a commit, which must discard everything
    // written.
    auto writer = writerFor(target);
    Status status = Status::Ok;
    writeIn(*writer->createStream(u"Workbook", status), patternBytes(9000), 100);
    // The document being built has no name until it is committed.
    EXPECT_EQ(folderListing(folder), std::set<std::string>{"book.xls"});
  }
  EXPECT_EQ(qvorn::testing::readFileBytes(target), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(folderListing(folder), std::set<std::string>{"book.xls"});
}

TEST(CompoundWriter, FailedCommitLeavesNoFileBehind) {
  std::filesystem::path folder = qvorn::testing::scratchDir();
  std::filesystem::path target = folder / "book.xls";
  auto writer = writerFor(target);
  Status status = Status::Ok;
  writeIn(*writer->createStream(u"Workbook", status), patternBytes(9000), 9000);
  // Something takes the name meanwhile, in a way the document cannot replace.
  std::filesystem::create_directory(target);
  std::filesystem::path inside = target / "keep";
  // A folder with a file in it cannot be replaced by a rename, which makes the commit fail.
  qvorn::testing::writeFileBytes(inside, {'k'});
  EXPECT_NE(writer->commit(), Status::Ok);
  EXPECT_EQ(folderListing(folder), std::set<std::string>{"book.xls"});
  EXPECT_EQ(qvorn::testing::readFileBytes(inside), std::vector<std::uint8_t>{'k'});
  // The document is gone with its file: later writes and commits fail too.
  std::uint8_t byte = 1;
  // createStream still hands out a stream after the failure; it is the write that reports the
  // error.
  EXPECT_NE(writer->createStream(u"Workbook", status)->write(&byte, 1), Status::Ok);
  // With the obstacle gone, a further commit can fail only because the document itself is lost.
  std::filesystem::remove_all(target);
  EXPECT_NE(writer->commit(), Status::Ok);
  EXPECT_TRUE(folderListing(folder).empty());
}

TEST(CompoundWriter, CreateRefusesAMissingFolderAndAFolderTarget) {
  std::filesystem::path folder = qvorn::testing::scratchDir();
  Status status = Status::Ok;
  EXPECT_EQ(CompoundWriter::create(folder / "missing" / "book.xls", status), nullptr);
  EXPECT_EQ(status, Status::NotFound);
  std::filesystem::create_directory(folder / "sub");
  EXPECT_EQ(CompoundWriter::create(folder / "sub", status), nullptr);
  EXPECT_EQ(status, Status::AccessDenied);
  // Neither refused call may leave a working file behind.
  EXPECT_EQ(folderListing(folder), std::set<std::string>{"sub"});
}

}  // namespace
}  // namespace qvorn::cfb
