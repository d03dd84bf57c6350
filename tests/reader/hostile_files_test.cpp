// Hostile files, each made here: a damaged container, absurd counts, chains that do not
// end, records of odd sizes and sheer numbers of records. Each one reads in bounded time
// and memory and gives a clean answer: FALSE, or the part of the workbook that could be
// read.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <functional>

#include "../cfb/document_builder.h"
#include "biff/record_stream.h"
#include "platform/cfb/format.h"
#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

using automation::Variant;
using cfb::testing::BuiltDocument;

constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kMulRk = 0x00BD;

long peakKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Reads the file and checks that the read took at most 64 MB more than the process had
// needed so far (each of these files is at most a few megabytes).
ReadBack readWithinMemory(const std::filesystem::path& path) {
  long before = peakKilobytes();
  ReadBack back = readFile(path);
  EXPECT_LT(peakKilobytes() - before, 64 * 1024) << "the read's memory grew beyond what the file holds";
  return back;
}

ReadBack readBuiltWithinMemory(const WorkbookBuilder& builder) {
  std::filesystem::path path = qvorn::testing::scratchDir() / "hostile.xls";
  builder.save(path);
  return readWithinMemory(path);
}

// A BIFF8 workbook of one sheet with `cells` numbers down column A, then `padding`
// records of 8,000 bytes after the last EOF (to make the stream as large as wanted).
Bytes oneSheetStream(std::uint16_t cells, std::size_t padding = 0) {
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).boundSheet(u"Sheet1").eof().bof(0x0010);
  for (std::uint16_t row = 0; row < cells; ++row) b.number(row, 0, row);
  b.eof();
  Body filler;
  filler.bytes.assign(8000, 0x55);
  for (std::size_t i = 0; i < padding; ++i) b.add(0x1234, filler);
  return b.stream();
}

void expectNothingRead(ReadBack& r) {
  EXPECT_FALSE(r.result.ok());
  EXPECT_EQ(r.workbook().Worksheets.size(), 0u);
}

TEST(HostileFiles, DamagedContainersAreNotRead) {
  struct Case {
    const char* what;
    int version;
    std::function<void(BuiltDocument&)> damage;
  } cases[] = {
      {"FAT chain that loops", 3,
       [](BuiltDocument& d) { d.set32(d.fatEntryOffset(d.chains[0][5]), d.chains[0][1]); }},
      {"FAT chain that loops on its first sector", 3,
       [](BuiltDocument& d) { d.set32(d.fatEntryOffset(d.chains[0][0]), d.chains[0][0]); }},
      {"directory entry with a 4 GB size", 3,
       [](BuiltDocument& d) { d.set32(d.entryOffset(1) + cfb::entry::kSize, 0xFFFFFFFF); }},
      {"version 4 directory entry of exactly 4 GB", 4,
       [](BuiltDocument& d) { d.set64(d.entryOffset(1) + cfb::entry::kSize, std::uint64_t{1} << 32); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuiltDocument doc = cfb::testing::buildDocument(cfb::testing::documentWithStreams(c.version, {{u"Workbook", oneSheetStream(2000)}}));
    c.damage(doc);
    std::filesystem::path path = qvorn::testing::scratchDir() / "damaged.xls";
    qvorn::testing::writeFileBytes(path, doc.bytes);
    ReadBack r = readWithinMemory(path);
    expectNothingRead(r);
  }
}

// A document large enough for two DIFAT sectors (over 236 FAT sectors), written by our
// own writer; its first DIFAT sector then names itself as the next one, so the FAT
// sectors the second one lists are never found.
TEST(HostileFiles, DifatThatPointsAtItselfIsNotRead) {
  std::filesystem::path path = qvorn::testing::scratchDir() / "difat.xls";
  writeCompound(path, {{u"Workbook", oneSheetStream(10, 2000)}});
  BuiltDocument doc;
  doc.bytes = qvorn::testing::readFileBytes(path);
  ASSERT_EQ(doc.get32(cfb::header::kDifatSectorCount), 2u);
  {
    ReadBack sound = readFile(path);
    ASSERT_TRUE(sound.result.ok());
    ASSERT_EQ(sound.sheet(0).Cells.store.cellCount(), 10u);
  }
  std::uint32_t first = doc.get32(cfb::header::kFirstDifatSector);
  doc.set32(doc.sectorOffset(first) + 127 * 4, first);
  qvorn::testing::writeFileBytes(path, doc.bytes);
  ReadBack r = readWithinMemory(path);
  expectNothingRead(r);
}

// An SST that announces 2^31 strings but holds three: the three are read, nothing is
// set aside for the rest, and the cells that name them are read.
TEST(HostileFiles, SstClaimingTwoBillionStringsHoldsWhatItHas) {
  Body sst;
  sst.u32(0x80000000u).u32(0x80000000u);
  for (const char* text : {"first", "second", "third"}) {
    sst.u16(static_cast<std::uint16_t>(std::strlen(text))).u8(0).raw(text);
  }
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).add(kSst, sst).boundSheet(u"Sheet1").eof().bof(0x0010);
  b.add(kLabelSst, Body().u16(0).u16(0).u16(15).u32(2));
  b.add(kLabelSst, Body().u16(1).u16(0).u16(15).u32(0x7FFFFFFF));
  b.eof();
  ReadBack r = readBuiltWithinMemory(b);
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(r.workbook().strings().size(), 3u);
  EXPECT_EQ(r.text(2), "third");
  EXPECT_EQ(r.sheet(0).Cells.store.cellCount(), 2u);
}

// CONTINUE records that run on to the end of the stream: full ones long after the one
// string of the SST is complete, and half a million empty ones inside a string. The
// reader takes what they hold and stops at the stream's end.
TEST(HostileFiles, ContinueChainsToTheEndOfTheStream) {
  {
    SCOPED_TRACE("full records");
    Body sst;
    sst.u32(1).u32(1).u16(65535).u8(0).raw(std::string(100, 'a'));
    WorkbookBuilder b(kBiff8);
    b.bof(0x0005).add(kSst, sst);
    Body more;
    more.u8(0).raw(std::string(7999, 'b'));
    for (int i = 0; i < 200; ++i) b.add(kContinueRecord, more);
    ReadBack r = readBuiltWithinMemory(b);
    ASSERT_EQ(r.workbook().strings().size(), 1u);
    EXPECT_EQ(r.text(0), std::string(100, 'a') + std::string(65435, 'b'));
  }
  {
    SCOPED_TRACE("empty records");
    Body sst;
    sst.u32(1).u32(1).u16(10).u8(0).raw("abc");
    WorkbookBuilder b(kBiff8);
    b.bof(0x0005).add(kSst, sst);
    for (int i = 0; i < 500000; ++i) b.add(kContinueRecord);
    ReadBack r = readBuiltWithinMemory(b);
    EXPECT_EQ(r.workbook().strings().size(), 0u);  // the string never got its last characters
  }
}

// MULRK bodies of odd and short lengths: only whole entries make cells, and the records
// after them are read as usual.
TEST(HostileFiles, MulRkOfOddLengthGivesItsWholeEntries) {
  auto mulRk = [](std::uint16_t row, int entries, std::size_t extraBytes) {
    Body body;
    body.u16(row).u16(1);
    for (int i = 0; i < entries; ++i) body.u16(15).u32(((i + 1) << 2) | 2);  // the integers 1, 2, ...
    body.u16(static_cast<std::uint16_t>(entries));                            // the last column
    for (std::size_t i = 0; i < extraBytes; ++i) body.u8(0xEE);
    return body;
  };
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).boundSheet(u"Sheet1").eof().bof(0x0010);
  b.add(kMulRk, mulRk(0, 3, 1));                 // 25 bytes: three entries and a stray byte
  b.add(kMulRk, mulRk(1, 2, 5));                 // five stray bytes: too few for a third entry
  b.add(kMulRk, Body().u16(2).u16(1).u8(15));    // shorter than row, column and one entry
  b.add(kMulRk);                                 // empty
  b.number(3, 0, 7.5);
  b.eof();
  ReadBack r = readBuiltWithinMemory(b);
  ASSERT_TRUE(r.result.ok());
  const model::CCellStore& cells = r.sheet(0).Cells.store;
  EXPECT_EQ(cells.cellCount(), 3u + 2u + 1u);
  for (std::uint8_t col = 1; col <= 3; ++col) EXPECT_EQ(cells.lookup(0, col)->value(), Variant::r8(col)) << int{col};
  EXPECT_EQ(cells.lookup(1, 2)->value(), Variant::r8(2));
  EXPECT_FALSE(cells.contains(1, 3));
  EXPECT_FALSE(cells.contains(2, 1));
  EXPECT_EQ(cells.lookup(3, 0)->value(), Variant::r8(7.5));
}

// A million empty records of an id nobody uses, in the middle of a sheet: they are
// passed over one by one, in bounded memory, and the cell after them is read.
TEST(HostileFiles, MillionEmptyRecordsInASheet) {
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).boundSheet(u"Sheet1").eof().bof(0x0010).number(0, 0, 1);
  for (int i = 0; i < 1000000; ++i) b.add(0x01FF);
  b.number(999, 9, 42).eof();
  ReadBack r = readBuiltWithinMemory(b);
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(r.sheet(0).Cells.store.cellCount(), 2u);
  EXPECT_EQ(r.sheet(0).Cells.store.lookup(999, 9)->value(), Variant::r8(42));
}

}  // namespace
}  // namespace qvorn::biff::testing
