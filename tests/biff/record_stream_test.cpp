// The record layer: framing, the record size limit, reading ahead and un-reading, the
// position history with its look back, and the writing side with patched lengths.

#include <gtest/gtest.h>

#include <algorithm>

#include "biff/record_stream.h"
#include "platform/automation/hresult.h"
#include "platform/text/codepage.h"
#include "storage_fixtures.h"

namespace qvorn::biff {
namespace {

using testing::Bytes;
using testing::concat;
using testing::record;

// An XlsStorage reading the given bytes from a plain file.
class PlainStream {
 public:
  explicit PlainStream(const Bytes& bytes) {
    std::filesystem::path path = qvorn::testing::scratchDir() / "stream.bin";
    qvorn::testing::writeFileBytes(path, bytes);
    storage.Open(text::utf8ToAnsi(path.string()));
  }
  XlsStorage storage;
};

Bytes filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

TEST(RecordStream, FramesRecordsUntilFewerThanFourBytesAreLeft) {
  PlainStream in(concat({record(0x0809, filled(16, 1)), record(0x0000, {}), record(0x00FD, filled(10, 2)), Bytes{0x0A, 0x00}}));
  RecordStream records(in.storage, kMaxRecordSizeBiff8);
  struct Expected {
    std::uint16_t id, length;
  } expected[] = {{0x0809, 16}, {0x0000, 0}, {0x00FD, 10}};
  for (const Expected& e : expected) {
    ASSERT_TRUE(records.readHeader());
    EXPECT_EQ(records.header().id, e.id);
    EXPECT_EQ(records.header().length, e.length);
    EXPECT_EQ(records.readBody(), e.length);
    EXPECT_EQ(records.body().size(), e.length);
  }
  EXPECT_FALSE(records.readHeader());  // two bytes are not a header
}

// Bodies read in place come straight from the read buffer, and are copied where a body
// runs past the buffer's end, past the stream's end, or beyond the size limit (skipped):
// every record of a stream of 40,001 records of every length up to 40 bytes (1 MB),
// crossing the buffer's edge eight times, reads back exactly, and un-reading still works.
TEST(RecordStream, BodiesReadInPlaceEqualCopiedOnes) {
  Bytes bytes;
  std::vector<Bytes> bodies;
  for (std::size_t i = 0; i <= 40000; ++i) {
    Bytes body(i % 41);
    for (std::size_t b = 0; b < body.size(); ++b) body[b] = static_cast<std::uint8_t>(i * 7 + b);
    bodies.push_back(body);
    Bytes r = record(0x0203, body);
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  Bytes tooLong = record(0x0203, filled(3000, 9));
  bytes.insert(bytes.end(), tooLong.begin(), tooLong.end());
  bytes.insert(bytes.end(), {0x03, 0x02, 0x10, 0x00, 0xAB});  // a header whose body is cut off
  PlainStream in(bytes);
  RecordStream records(in.storage, kMaxRecordSizeBiff5);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    ASSERT_TRUE(records.readHeader());
    ASSERT_EQ(records.readBodyInPlace(), bodies[i].size()) << i;
    ASSERT_TRUE(std::equal(records.body().begin(), records.body().end(), bodies[i].begin())) << i;
    if (i % 1000 == 999) {
      records.unreadRecord();
      ASSERT_TRUE(records.readHeader());
      ASSERT_EQ(records.readBody(), bodies[i].size());
      ASSERT_TRUE(std::equal(records.body().begin(), records.body().end(), bodies[i].begin())) << i;
    }
  }
  ASSERT_TRUE(records.readHeader());
  EXPECT_EQ(records.readBodyInPlace(), 0u);  // over the limit: skipped
  ASSERT_TRUE(records.readHeader());
  EXPECT_EQ(records.readBodyInPlace(), 1u);  // what is left of the cut-off body
  EXPECT_EQ(records.body()[0], 0xAB);
  EXPECT_FALSE(records.readHeader());
}

TEST(RecordStream, BodiesAboveTheLimitAreSkippedNotRead) {
  struct Case {
    std::uint16_t limit;
    std::size_t length;
    bool read;
  } cases[] = {{kMaxRecordSizeBiff8, 8224, true}, {kMaxRecordSizeBiff8, 8225, false}, {kMaxRecordSizeBiff8, 3000, true},
               {kMaxRecordSizeBiff5, 3000, false}, {kMaxRecordSizeBiff5, 2080, true},  {kMaxRecordSizeBiff5, 2081, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    PlainStream in(concat({record(0x00E0, filled(c.length, 7)), record(0x000A, {})}));
    RecordStream records(in.storage, c.limit);
    ASSERT_TRUE(records.readHeader());
    EXPECT_EQ(records.bodyFits(), c.read);
    EXPECT_EQ(records.readBody(), c.read ? c.length : 0u);
    EXPECT_EQ(records.body().size(), c.read ? c.length : 0u);
    ASSERT_TRUE(records.readHeader());  // the next record is found either way
    EXPECT_EQ(records.header().id, kEofRecord);
  }
  EXPECT_EQ(maxRecordSizeFor(xlExcel97), 8224);
  EXPECT_EQ(maxRecordSizeFor(xlExcel2000), 8224);
  EXPECT_EQ(maxRecordSizeFor(xlExcel95), 2080);
  EXPECT_EQ(maxRecordSizeFor(xlExcel21), 2080);
}

TEST(RecordStream, TruncatedBodyGivesTheBytesThatAreThere) {
  Bytes bytes = record(0x0204, filled(100, 3));
  bytes.resize(4 + 10);
  PlainStream in(bytes);
  RecordStream records(in.storage, kMaxRecordSizeBiff8);
  ASSERT_TRUE(records.readHeader());
  EXPECT_EQ(records.readBody(), 10u);
  EXPECT_EQ(records.body().size(), 10u);
  EXPECT_FALSE(records.readHeader());
}

TEST(RecordStream, UnreadingReturnsToTheHeaderOrTheWholeRecord) {
  PlainStream in(concat({record(0x0006, filled(20, 1)), record(0x0207, filled(5, 2)), record(0x00E0, filled(9000, 3)),
                         record(0x000A, {})}));
  RecordStream records(in.storage, kMaxRecordSizeBiff8);
  ASSERT_TRUE(records.readRecord());
  ASSERT_TRUE(records.readHeader());  // a handler reads ahead and finds another record
  EXPECT_EQ(records.header().id, 0x0207);
  records.unreadHeader();
  ASSERT_TRUE(records.readRecord());
  EXPECT_EQ(records.header().id, 0x0207);
  EXPECT_EQ(records.body()[0], 2);
  records.unreadRecord();  // the whole record, so that the main loop handles it
  ASSERT_TRUE(records.readRecord());
  EXPECT_EQ(records.header().id, 0x0207);
  ASSERT_TRUE(records.readRecord());  // too long for the buffer: skipped, and unread the same way
  EXPECT_TRUE(records.body().empty());
  records.unreadRecord();
  ASSERT_TRUE(records.readHeader());
  EXPECT_EQ(records.header().id, 0x00E0);
  records.skipBody();
  ASSERT_TRUE(records.readHeader());
  EXPECT_EQ(records.header().id, kEofRecord);
}

TEST(RecordStream, HistoryKeepsTheLastFiveRecordStartsNewestFirst) {
  Bytes bytes;
  std::vector<std::uint64_t> starts;
  for (int i = 0; i < 7; ++i) {
    starts.push_back(bytes.size());
    Bytes one = record(static_cast<std::uint16_t>(0x100 + i), filled(static_cast<std::size_t>(i), 0));
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  PlainStream in(bytes);
  RecordStream records(in.storage, kMaxRecordSizeBiff8);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(records.historyEntry(0), starts[static_cast<std::size_t>(i)]) << "entry 0 is where the current record starts";
    ASSERT_TRUE(records.readRecord());
    records.advanceHistory();
  }
  for (std::size_t k = 0; k < RecordStream::kHistorySize; ++k) {
    EXPECT_EQ(records.historyEntry(k), k == 0 ? bytes.size() : starts[7 - k]);
  }
}

TEST(RecordStream, LookBackReadsThePreviousRecordAndReturns) {
  // A BIFF2 cell with format index 63 looks back for the IXFE record before it.
  Bytes ixfe = record(0x0044, {70, 0});
  PlainStream in(concat({record(0x0009, filled(4, 0)), ixfe, record(0x0001, filled(7, 63)), record(0x000A, {})}));
  RecordStream records(in.storage, kMaxRecordSizeBiff8);
  std::uint8_t body[2] = {};
  ASSERT_TRUE(records.readRecord());
  EXPECT_FALSE(records.lookBack(body)) << "nothing before the first record";
  records.advanceHistory();
  ASSERT_TRUE(records.readRecord());
  records.advanceHistory();
  ASSERT_TRUE(records.readRecord());
  ASSERT_EQ(records.header().id, 0x0001);
  auto previous = records.lookBack(body);
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->header.id, 0x0044);
  EXPECT_EQ(previous->bodyBytes, 2u);
  EXPECT_EQ(body[0] | body[1] << 8, 70);
  EXPECT_EQ(records.body()[0], 63) << "the current record's buffers are kept";
  records.advanceHistory();
  ASSERT_TRUE(records.readHeader());  // and the stream went back to where it was
  EXPECT_EQ(records.header().id, kEofRecord);
  auto header = records.lookBack();  // header only
  ASSERT_TRUE(header);
  EXPECT_EQ(header->header.id, 0x0001);
  EXPECT_EQ(header->bodyBytes, 0u);
}

TEST(RecordStream, WritesRecordsAndPatchesLengths) {
  std::filesystem::path folder = qvorn::testing::scratchDir();
  XlsStorage storage;
  ASSERT_TRUE(storage.Create(text::utf8ToAnsi((folder / "w.xls").string()), 7));
  RecordStream records(storage, kMaxRecordSizeBiff8);
  records.writeRecord(0x0809, Bytes{1, 2, 3});
  records.writeRecord(0x000A, {});
  records.writeRecord16(0x0042, 1200);
  records.writeBoolRecord(0x008D, true);
  records.writeBoolRecord(0x0022, false);
  std::uint64_t field = records.openForPatching(0x00FC);
  EXPECT_EQ(field, 31u);
  storage.Write("abcde", 5);
  records.patchLength(field, 5);
  EXPECT_EQ(storage.Seek(0, 1), 38u) << "patching returns to the end";
  EXPECT_THROW(records.writeRecord(0x00E0, Bytes(8225)), AutomationError);
  records.writeRecord(0x00E0, Bytes(8224));

  storage.Seek(0, 0);
  Bytes written(38);
  ASSERT_EQ(storage.Read(written.data(), written.size()), 38u);
  EXPECT_EQ(written, concat({record(0x0809, {1, 2, 3}), record(0x000A, {}), record(0x0042, {0xB0, 0x04}),
                             record(0x008D, {1, 0}), record(0x0022, {0, 0}), record(0x00FC, {'a', 'b', 'c', 'd', 'e'})}));
}

}  // namespace
}  // namespace qvorn::biff
