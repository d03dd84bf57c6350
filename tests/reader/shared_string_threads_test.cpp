// The shared strings decoded in chunks on several threads give what one thread gives,
// string for string, whatever EXTSST says: right, missing, stale, short or pointing
// outside the table. The tables are made here with tiny records, so that strings are
// split over CONTINUE records everywhere, bucket starts included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biff/shared_string_threads.h"
#include "platform/cfb/little_endian.h"
#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

// An SST and its CONTINUE records as a writer with a tiny record limit would cut them:
// a head (3 bytes) never split, characters split between characters behind a new flags
// byte, everything else split anywhere. A record closed early may be left padded with
// filler bytes, which the reader passes over.
class SstChain {
 public:
  SstChain(std::size_t limit, bool pad) : limit_(limit), pad_(pad) { records_.emplace_back(); }

  struct Text {
    std::u16string characters;
    bool wide = false;
    std::uint16_t runs = 0;
    std::uint32_t extended = 0;
    std::uint8_t unknownFlag = 0;  // a flags bit the reader does not know: only the head is read
  };

  void counts(std::uint32_t total, std::uint32_t unique) {
    fixed(Body().u32(total).u32(unique).bytes);
  }

  void add(const Text& text) {
    if (room() < 3) close();
    Place place{records_.size() - 1, records_.back().size()};
    starts_.push_back(place);
    loose_.push_back(closedAt_ == place.record && place.offset == 0 ? looseEnd_ : place);
    std::uint8_t flags = static_cast<std::uint8_t>((text.wide ? 1 : 0) | (text.runs ? 8 : 0) | (text.extended ? 4 : 0) |
                                                   text.unknownFlag);
    std::uint16_t count = static_cast<std::uint16_t>(text.characters.size());
    put(static_cast<std::uint8_t>(count));
    put(static_cast<std::uint8_t>(count >> 8));
    put(flags);
    if (text.unknownFlag) return;
    if (text.runs) fixed(Body().u16(text.runs).bytes);
    if (text.extended) fixed(Body().u32(text.extended).bytes);
    bool wide = text.wide;
    for (std::size_t i = 0; i < text.characters.size(); ++i) {
      if (room() < (wide ? 2u : 1u)) {
        close();
        wide = i % 2 == 1 || text.wide;  // the rest switches width now and then
        put(wide ? 1 : 0);
      }
      char16_t c = text.characters[i];
      put(static_cast<std::uint8_t>(c));
      if (wide) put(static_cast<std::uint8_t>(c >> 8));
    }
    for (std::uint32_t i = 0; i < 4u * text.runs + text.extended; ++i) fixedByte(static_cast<std::uint8_t>(0xA0 + i));
  }

  // Appends the records, the SST's first, and after them an EXTSST of buckets of
  // `bucket` strings, as `index` says.
  enum class Index { None, Right, Loose, Stale, Early, Outside, Short };
  WorkbookBuilder& appendTo(WorkbookBuilder& b, std::uint16_t bucket, Index index) const {
    std::uint64_t base = b.stream().size();
    std::vector<std::uint64_t> recordStart;
    std::uint64_t at = base;
    for (const Bytes& r : records_) {
      recordStart.push_back(at);
      at += 4 + r.size();
    }
    for (std::size_t i = 0; i < records_.size(); ++i) {
      Body body;
      body.bytes = records_[i];
      b.add(i == 0 ? 0x00FC : 0x003C, body);
    }
    if (index == Index::None) return b;
    auto position = [&](const Place& p) { return recordStart[p.record] + 4 + p.offset; };
    Body ext;
    ext.u16(index == Index::Short ? 0 : bucket);
    for (std::size_t s = 0; s < starts_.size(); s += bucket) {
      std::uint64_t pos = position(starts_[s]);
      if (index == Index::Loose) pos = position(loose_[s]);
      if (index == Index::Stale && s + 1 < starts_.size()) pos = position(starts_[s + 1]);
      if (index == Index::Early && s > 0) pos = position(starts_[s - 1]);
      if (index == Index::Outside && s > 0) pos = at + 1000 + s;
      ext.u32(static_cast<std::uint32_t>(pos)).u16(static_cast<std::uint16_t>(pos - recordStart[starts_[s].record])).u16(0);
    }
    return b.add(0x00FF, ext);
  }

  std::size_t recordCount() const { return records_.size(); }
  // Strings whose head was moved on to the next record.
  std::size_t headsMoved() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < starts_.size(); ++i) n += loose_[i].record != starts_[i].record;
    return n;
  }

 private:
  struct Place {
    std::size_t record;
    std::size_t offset;
  };

  std::size_t room() const { return limit_ - records_.back().size(); }
  void close() {
    looseEnd_ = Place{records_.size() - 1, records_.back().size()};
    if (pad_) records_.back().resize(limit_, 0xEE);
    records_.emplace_back();
    closedAt_ = records_.size() - 1;
  }
  void put(std::uint8_t byte) { records_.back().push_back(byte); }
  void fixedByte(std::uint8_t byte) {
    if (room() == 0) close();
    put(byte);
  }
  void fixed(const Bytes& bytes) {
    for (std::uint8_t byte : bytes) fixedByte(byte);
  }

  std::size_t limit_;
  bool pad_;
  std::vector<Bytes> records_;
  std::vector<Place> starts_;
  std::vector<Place> loose_;  // where the previous record's data ended, for a head moved on
  std::size_t closedAt_ = SIZE_MAX;
  Place looseEnd_{0, 0};
};

std::vector<SstChain::Text> sampleTexts(std::size_t count) {
  std::vector<SstChain::Text> texts;
  for (std::size_t i = 0; i < count; ++i) {
    SstChain::Text t;
    std::u16string n = text::utf8ToUtf16(std::to_string(i * 7919 % 1000));
    switch (i % 8) {
      case 0: t.characters = u"plain " + n; break;
      case 1: t.characters = u"caf\u00E9 " + n; break;                      // 8-bit above ASCII
      case 2: t.characters = u"\u5B8B\u4F53 wide " + n, t.wide = true; break;  // 16-bit
      case 3: t.characters = u"rich " + n, t.runs = 3; break;
      case 4: t.characters = u"phonetic " + n, t.extended = 11; break;
      case 5: t.characters = u"both \u00FC" + n, t.runs = 2, t.extended = 5; break;
      case 6: t.characters = n + std::u16string(1, u'\0') + u"hidden"; break;  // ends at its zero
      case 7: t.characters = i % 16 == 7 ? u"" : u"x" + n; break;
    }
    if (i == 37) t.unknownFlag = 0x40;
    texts.push_back(t);
  }
  return texts;
}

struct Decoded {
  std::vector<std::string> texts;
  std::uint64_t end = 0;  // where the stream was left
  SharedStringsRead how;
};

Decoded decode(const std::filesystem::path& path, std::uint64_t sstAt, unsigned threads) {
  Decoded d;
  XlsStorage storage;
  EXPECT_NE(storage.Open(path.string()), xlExcelUnknown);
  storage.Seek(static_cast<std::int64_t>(sstAt), 0);
  ContinuedStringReader reader(storage);
  EXPECT_TRUE(reader.enterRecord());
  std::uint8_t counts[8];
  EXPECT_TRUE(reader.read(counts, sizeof counts));
  SharedStringTable table;
  d.how = readSharedStrings(storage, reader, cfb::load32(counts + 4), SharedStringThreads{threads, 0}, table);
  for (std::uint32_t i = 0; i < table.size(); ++i) d.texts.emplace_back(table.textAt(i));
  d.end = storage.Tell();
  return d;
}

struct Case {
  const char* name;
  SstChain::Index index;
  std::size_t limit;
  bool pad;
  unsigned threads;
  std::uint32_t announced;  // 0: the number of strings made
  unsigned wantChunksAtLeast;  // 1: read on one thread
  bool wantFromIndex;
};

class SharedStringThreadsTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { text::setAnsiCodePage(65001); }
};

TEST_P(SharedStringThreadsTest, ChunksGiveWhatOneThreadGives) {
  const Case& c = GetParam();
  std::vector<SstChain::Text> texts = sampleTexts(300);
  SstChain chain(c.limit, c.pad);
  chain.counts(500, c.announced ? c.announced : static_cast<std::uint32_t>(texts.size()));
  for (const SstChain::Text& t : texts) chain.add(t);
  ASSERT_GT(chain.recordCount(), 50u);
  ASSERT_GT(chain.headsMoved(), 5u);

  WorkbookBuilder b(kBiff8);
  b.bof(0x0005);
  std::uint64_t sstAt = b.stream().size();
  chain.appendTo(b, 8, c.index).boundSheet(u"S").eof().bof(0x0010).number(0, 0, 1).eof();
  std::filesystem::path path = qvorn::testing::scratchDir() / (std::string(c.name) + ".xls");
  b.save(path);

  Decoded one = decode(path, sstAt, 1);
  Decoded many = decode(path, sstAt, c.threads);
  EXPECT_EQ(one.how.chunks, 1u);
  EXPECT_EQ(one.texts.size(), std::min<std::size_t>(c.announced ? c.announced : texts.size(), texts.size()));
  EXPECT_TRUE(many.texts == one.texts);
  EXPECT_EQ(many.end, one.end);
  EXPECT_GE(many.how.chunks, c.wantChunksAtLeast);
  if (c.wantChunksAtLeast == 1) {
    EXPECT_EQ(many.how.chunks, 1u);
  }
  EXPECT_EQ(many.how.fromIndex, c.wantFromIndex);
}

using Index = SstChain::Index;
INSTANTIATE_TEST_SUITE_P(
    Indexes, SharedStringThreadsTest,
    ::testing::Values(
        Case{"right", Index::Right, 40, false, 4, 0, 4, true},
        Case{"right_padded", Index::Right, 37, true, 4, 0, 4, true},
        // A bucket start given at the end of the record before the string's head: the
        // same place for the reader, which passes over the record's last bytes.
        Case{"loose_every_bucket", Index::Loose, 33, true, 40, 0, 20, true},
        Case{"right_every_bucket", Index::Right, 29, false, 40, 0, 20, true},
        Case{"missing", Index::None, 40, false, 4, 0, 4, false},
        Case{"missing_padded", Index::None, 31, true, 7, 0, 7, false},
        // Each bucket said to start one string late: the chunks do not meet.
        Case{"stale", Index::Stale, 40, false, 4, 0, 1, false},
        Case{"stale_every_bucket", Index::Stale, 40, true, 40, 0, 1, false},
        // One string early: every chunk reads to its count, but each ends a string short.
        Case{"early", Index::Early, 40, false, 4, 0, 1, false},
        Case{"early_every_bucket", Index::Early, 33, true, 40, 0, 1, false},
        // Positions beyond the table: measured instead.
        Case{"outside", Index::Outside, 40, false, 4, 0, 4, false},
        Case{"short", Index::Short, 40, false, 4, 0, 4, false},
        // More strings announced than there are: the chain ends at BOUNDSHEET, and the
        // read stops there, on one thread as on many.
        Case{"announced_more", Index::Right, 40, false, 4, 400, 1, false},
        Case{"announced_more_missing", Index::None, 40, false, 4, 400, 1, false},
        // Fewer announced: the table ends early and the rest of the records is passed over.
        Case{"announced_fewer", Index::Right, 40, false, 4, 250, 4, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvorn::biff::testing
