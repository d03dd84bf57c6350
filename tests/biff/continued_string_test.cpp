// Strings continued in CONTINUE records: the reader's rules on hand-made SST records,
// the writer's splitting rules byte for byte, and the two together.

#include <gtest/gtest.h>

#include "biff/continued_string_reader.h"
#include "biff/continued_string_writer.h"
#include "biff/record_stream.h"
#include "platform/text/codepage.h"
#include "storage_fixtures.h"

namespace qvorn::biff {
namespace {

using testing::Bytes;
using testing::concat;
using testing::record;

constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kExtSst = 0x00FF;

Bytes head(std::uint16_t count, std::uint8_t flags) { return {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8), flags}; }
Bytes ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes utf16(std::u16string_view text) {
  Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}
Bytes counts(std::uint32_t total, std::uint32_t unique) {
  Bytes bytes(8);
  cfb::store32(bytes.data(), total);
  cfb::store32(bytes.data() + 4, unique);
  return bytes;
}

class ContinuedStringTest : public ::testing::Test {
 protected:
  void SetUp() override { text::setAnsiCodePage(65001); }
  void TearDown() override { text::setAnsiCodePage(65001); }

  // Opens bytes as the stream and enters its first record past the SST's two counts.
  ContinuedStringReader& readerOver(const Bytes& bytes) {
    std::filesystem::path path = qvorn::testing::scratchDir() / "sst.bin";
    qvorn::testing::writeFileBytes(path, bytes);
    storage_.Open(text::utf8ToAnsi(path.string()));
    reader_.emplace(storage_);
    EXPECT_TRUE(reader_->enterRecord());
    std::uint8_t fixed[8];
    EXPECT_TRUE(reader_->read(fixed, sizeof fixed));
    return *reader_;
  }

  std::vector<std::string> readStrings(const Bytes& bytes, std::size_t count) {
    ContinuedStringReader& reader = readerOver(bytes);
    std::vector<std::string> strings;
    for (std::size_t i = 0; i < count; ++i) {
      std::optional<std::string> text = reader.readString();
      if (!text) break;
      strings.push_back(*text);
    }
    return strings;
  }

  // What a ContinuedStringWriter writes for the strings, with the SST's two counts as
  // its fixed fields.
  Bytes written(std::uint16_t maxRecordSize, const std::vector<std::string>& strings,
                const std::vector<std::vector<TextRun>>& runs = {}) {
    std::filesystem::path path = qvorn::testing::scratchDir() / "w.xls";
    XlsStorage storage;
    EXPECT_TRUE(storage.Create(text::utf8ToAnsi(path.string()), 7));
    RecordStream records(storage, maxRecordSize);
    ContinuedStringWriter writer(records, kSst);
    writer.writeFixed(counts(static_cast<std::uint32_t>(strings.size()), static_cast<std::uint32_t>(strings.size())));
    for (std::size_t i = 0; i < strings.size(); ++i) {
      writer.writeString(strings[i], i < runs.size() && !runs[i].empty() ? &runs[i] : nullptr);
    }
    writer.finish();
    Bytes bytes(storage.Seek(0, 2));
    storage.Seek(0, 0);
    storage.Read(bytes.data(), bytes.size());
    return bytes;
  }

  XlsStorage storage_;
  std::optional<ContinuedStringReader> reader_;
};

using Strings = std::vector<std::string>;

TEST_F(ContinuedStringTest, NextStringMayStartAContinuationWithoutAFlagsByte) {
  Bytes bytes = concat({record(kSst, concat({counts(2, 2), head(3, 0), ascii("abc")})), record(0x003C, concat({head(2, 0), ascii("de")}))});
  EXPECT_EQ(readStrings(bytes, 2), (Strings{"abc", "de"}));
}

TEST_F(ContinuedStringTest, CharactersChangeWidthAtAContinuation) {
  Bytes narrowToWide = concat({record(kSst, concat({counts(1, 1), head(5, 0), ascii("ab")})),
                               record(0x003C, concat({Bytes{1}, utf16(u"c中e")}))});
  EXPECT_EQ(readStrings(narrowToWide, 1), Strings{"ab" + text::utf16ToAnsi(u"c中e")});
  Bytes wideToNarrow = concat({record(kSst, concat({counts(1, 1), head(4, 1), utf16(u"宋")})),
                               record(0x003C, concat({Bytes{0}, ascii("xyz")}))});
  EXPECT_EQ(readStrings(wideToNarrow, 1), Strings{text::utf16ToAnsi(u"宋") + "xyz"});
}

TEST_F(ContinuedStringTest, HeadThatDoesNotFitStartsInTheNextRecord) {
  Bytes bytes = concat({record(kSst, concat({counts(2, 2), head(1, 0), ascii("a"), Bytes{0xEE, 0xEE}})),
                        record(0x003C, concat({head(1, 0), ascii("b")}))});
  EXPECT_EQ(readStrings(bytes, 2), (Strings{"a", "b"}));
}

TEST_F(ContinuedStringTest, OddByteLeftBy16BitCharactersIsPassedOver) {
  Bytes bytes = concat({record(kSst, concat({counts(1, 1), head(3, 1), utf16(u"a"), Bytes{0xEE}})),
                        record(0x003C, concat({Bytes{1}, utf16(u"bc")}))});
  EXPECT_EQ(readStrings(bytes, 1), Strings{"abc"});
}

TEST_F(ContinuedStringTest, RunsAndExtendedDataAreSkippedAcrossRecords) {
  Bytes runCount = {2, 0};
  Bytes extendedLength = {5, 0, 0, 0};
  Bytes bytes = concat({record(kSst, concat({counts(2, 2), head(2, 0x0D), runCount, extendedLength, utf16(u"hi"), Bytes(3, 0xAA)})),
                        record(0x003C, concat({Bytes(5, 0xAA), Bytes(5, 0xBB), head(1, 0), ascii("z")}))});
  EXPECT_EQ(readStrings(bytes, 2), (Strings{"hi", "z"}));
}

TEST_F(ContinuedStringTest, RunsAreKeptAcrossRecordsWhenAsked) {
  Bytes bytes = concat({record(kSst, concat({counts(2, 2), head(2, 0x09), Bytes{2, 0}, utf16(u"hi"), Bytes{1, 0, 6}})),
                        record(0x003C, concat({Bytes{0}, Bytes{2, 0, 0, 0}, head(1, 0), ascii("z")}))});
  ContinuedStringReader& reader = readerOver(bytes);
  std::string text;
  std::vector<TextRun> runs{{9, 9}};
  ASSERT_TRUE(reader.readStringInto(text, &runs));
  EXPECT_EQ(text, "hi");
  EXPECT_EQ(runs, (std::vector<TextRun>{{1, 6}, {2, 0}}));
  ASSERT_TRUE(reader.readStringInto(text, &runs));
  EXPECT_EQ(std::tuple(text, runs.size()), std::tuple("z", 0u));
  // Runs the record chain does not hold end the read.
  Bytes cut = record(kSst, concat({counts(1, 1), head(1, 0x08), Bytes{3, 0}, ascii("a"), Bytes{0, 0, 1, 0}}));
  EXPECT_FALSE(readerOver(cut).readStringInto(text, &runs));
}

TEST_F(ContinuedStringTest, UnknownFlagsGiveAnEmptyStringAndReadingGoesOn) {
  Bytes bytes = record(kSst, concat({counts(2, 2), head(3, 0x02), head(1, 0), ascii("q")}));
  EXPECT_EQ(readStrings(bytes, 2), (Strings{"", "q"}));
}

TEST_F(ContinuedStringTest, TextEndsAtItsFirstZeroCharacter) {
  Bytes bytes = record(kSst, concat({counts(3, 3), head(5, 0), ascii(std::string("ab\0cd", 5)), head(3, 1),
                                     utf16(std::u16string(u"x\0y", 3)), head(4, 0), ascii("next")}));
  EXPECT_EQ(readStrings(bytes, 3), (Strings{"ab", "x", "next"}));
}

TEST_F(ContinuedStringTest, SurrogatePairSplitBetweenRecordsStaysOneCharacter) {
  text::setAnsiCodePage(text::kUtf8CodePage);
  Bytes bytes = concat({record(kSst, concat({counts(1, 1), head(2, 1), utf16(u"\xD83D")})),
                        record(0x003C, concat({Bytes{1}, utf16(u"\xDE00")}))});
  EXPECT_EQ(readStrings(bytes, 1), Strings{"\xF0\x9F\x98\x80"});
}

// Strings of 1 to 20 characters, 8-bit and 16-bit, with a character beyond ASCII or a
// zero at every position: the reader looks at eight bytes at a time, so every place
// relative to those words is tried.
TEST_F(ContinuedStringTest, EveryPlaceOfAnOtherCharacterOrAZeroIsSeen) {
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      SCOPED_TRACE(std::to_string(length) + " " + std::to_string(at));
      for (char16_t other : {u'\u00E9', u'\u4E2D', u'\0'}) {
        std::u16string text(length, u'a');
        text[at] = other;
        std::u16string expected = other == u'\0' ? text.substr(0, at) : text;
        Bytes wideBytes = record(kSst, concat({counts(1, 1), head(static_cast<std::uint16_t>(length), 1), utf16(text)}));
        EXPECT_EQ(readStrings(wideBytes, 1), Strings{text::utf16ToAnsi(expected)});
        if (other > 0xFF) continue;
        Bytes narrow;
        for (char16_t c : text) narrow.push_back(static_cast<std::uint8_t>(c));
        Bytes narrowBytes = record(kSst, concat({counts(1, 1), head(static_cast<std::uint16_t>(length), 0), narrow}));
        EXPECT_EQ(readStrings(narrowBytes, 1), Strings{text::utf16ToAnsi(expected)});
      }
    }
  }
}

TEST_F(ContinuedStringTest, UnpairedSurrogatesBecomeTheReplacementCharacter) {
  // A high surrogate at the end of a string, or before a piece of 8-bit characters, has
  // no partner; nor has a low one alone.
  Bytes bytes = concat({record(kSst, concat({counts(3, 3), head(3, 1), utf16(u"a\xD800" u"b"), head(2, 1),
                                             utf16(u"x\xDBFF"), head(2, 1), utf16(u"\xD83D")})),
                        record(0x003C, concat({Bytes{0}, ascii("z")}))});
  text::setAnsiCodePage(text::kUtf8CodePage);
  EXPECT_EQ(readStrings(bytes, 3), (Strings{"a\xEF\xBF\xBD" "b", "x\xEF\xBF\xBD", "\xEF\xBF\xBDz"}));
  text::setAnsiCodePage(936);
  EXPECT_EQ(readStrings(bytes, 3), (Strings{"a?b", "x?", "?z"}));
}

TEST_F(ContinuedStringTest, EmptyContinueRecordsArePassedOver) {
  Bytes bytes = concat({record(kSst, concat({counts(2, 2), head(4, 0), ascii("ab")})), record(0x003C, {}),
                        record(0x003C, concat({Bytes{0}, ascii("cd")})), record(0x003C, {}), record(0x003C, concat({head(1, 0), ascii("e")}))});
  EXPECT_EQ(readStrings(bytes, 2), (Strings{"abcd", "e"}));
}

TEST_F(ContinuedStringTest, MissingContinuationLeavesTheStreamAtTheNextRecord) {
  Bytes bytes = concat({record(kSst, concat({counts(2, 2), head(1, 0), ascii("a"), head(5, 0), ascii("ab")})),
                        record(kExtSst, Bytes(10, 0)), record(kEofRecord, {})});
  ContinuedStringReader& reader = readerOver(bytes);
  EXPECT_EQ(reader.readString(), std::optional<std::string>("a"));
  EXPECT_EQ(reader.readString(), std::nullopt);
  RecordStream records(storage_, kMaxRecordSizeBiff8);
  ASSERT_TRUE(records.readHeader());
  EXPECT_EQ(records.header().id, kExtSst);
}

TEST_F(ContinuedStringTest, SkippingToTheRecordEndPassesBytesAfterTheLastString) {
  Bytes bytes = concat({record(kSst, concat({counts(1, 1), head(1, 0), ascii("a"), Bytes(6, 0x55)})), record(kExtSst, Bytes(10, 0))});
  ContinuedStringReader& reader = readerOver(bytes);
  EXPECT_EQ(reader.readString(), std::optional<std::string>("a"));
  reader.skipToRecordEnd();
  RecordStream records(storage_, kMaxRecordSizeBiff8);
  ASSERT_TRUE(records.readHeader());
  EXPECT_EQ(records.header().id, kExtSst);
}

TEST_F(ContinuedStringTest, TruncatedStreamEndsTheRead) {
  Bytes bytes = record(kSst, concat({counts(1, 1), head(200, 0), ascii("abc")}));
  cfb::store16(bytes.data() + 2, 300);  // the header claims more than the stream holds
  EXPECT_TRUE(readStrings(bytes, 5).empty());
  Bytes runsPastTheEnd = record(kSst, concat({counts(1, 1), head(1, 0x04), Bytes{0xFF, 0xFF, 0xFF, 0x7F}, ascii("a")}));
  EXPECT_TRUE(readStrings(runsPastTheEnd, 5).empty());
}

TEST_F(ContinuedStringTest, GarbageRecordsEndTheReadCleanly) {
  std::uint64_t seed = 99;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint8_t>(seed >> 56);
  };
  for (int round = 0; round < 200; ++round) {
    // An SST and records whose headers are mostly CONTINUE, with random bodies.
    Bytes bytes;
    for (int n = 0; n < 6; ++n) {
      Bytes body(next() % 40 + (n == 0 ? 8 : 0));
      for (auto& byte : body) byte = next() % 4 == 0 ? 0xFF : next();
      Bytes one = record(n == 0 ? kSst : (next() % 5 ? 0x003C : kExtSst), body);
      bytes.insert(bytes.end(), one.begin(), one.end());
    }
    bytes.resize(bytes.size() - next() % 6);  // perhaps cut inside the last record
    ContinuedStringReader& reader = readerOver(bytes);
    int strings = 0;
    while (reader.readString() && strings < 100000) ++strings;
    EXPECT_LT(strings, 100000);
  }
}

// The writer, byte for byte, with a record size of 20 so the rules show in small records.
TEST_F(ContinuedStringTest, WideCharactersAreNotSplitAndAnOddFreeByteIsLeft) {
  std::string text = text::utf16ToAnsi(u"宋体宋体宋体");
  // 8 fixed bytes and the 3-byte head leave 9: four characters, and one byte unused.
  EXPECT_EQ(written(20, {text}), concat({record(kSst, concat({counts(1, 1), head(6, 1), utf16(u"宋体宋体"), })),
                                         record(0x003C, concat({Bytes{1}, utf16(u"宋体")}))}));
  Bytes first = written(20, {text});
  EXPECT_EQ(first[2], 19) << "the first record is one byte short of the record size";
}

TEST_F(ContinuedStringTest, ThreeFreeBytesStartAContinuationBeforeTheHead) {
  EXPECT_EQ(written(20, {"abcdef", "g"}),
            concat({record(kSst, concat({counts(2, 2), head(6, 0), ascii("abcdef")})), record(0x003C, concat({head(1, 0), ascii("g")}))}));
}

TEST_F(ContinuedStringTest, NarrowCharactersContinueBehindAFlagsByteZero) {
  EXPECT_EQ(written(20, {"abcdefghijklmno"}),
            concat({record(kSst, concat({counts(1, 1), head(15, 0), ascii("abcdefghi")})),
                    record(0x003C, concat({Bytes{0}, ascii("jklmno")}))}));
}

TEST_F(ContinuedStringTest, OnlyAsciiTextIsWrittenWithNarrowCharacters) {
  // Readers take 8-bit characters as the first 256 Unicode characters: a Cyrillic
  // letter of code page 1251, or the euro sign of 936, would change into another one.
  text::setAnsiCodePage(1251);
  EXPECT_EQ(written(100, {text::utf16ToAnsi(u"Жук"), "abc"}),
            record(kSst, concat({counts(2, 2), head(3, 1), utf16(u"Жук"), head(3, 0), ascii("abc")})));
  text::setAnsiCodePage(936);
  EXPECT_EQ(written(100, {"\x80"}), record(kSst, concat({counts(1, 1), head(1, 1), utf16(u"€")})));
}

TEST_F(ContinuedStringTest, StringsStopAtTheLongestTheCountHolds) {
  Bytes bytes = written(kMaxRecordSizeBiff8, {std::string(70000, 'a'), "b"});
  EXPECT_EQ(readStrings(bytes, 2), (Strings{std::string(65535, 'a'), "b"}));
  std::u16string emoji;
  for (int i = 0; i < 40000; ++i) emoji += u"\U0001F600";
  text::setAnsiCodePage(text::kUtf8CodePage);
  Strings back = readStrings(written(kMaxRecordSizeBiff8, {text::utf16ToAnsi(emoji), "b"}), 2);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(text::ansiToUtf16(back[0]), emoji.substr(0, 65534)) << "cut before the pair, not inside it";
  EXPECT_EQ(back[1], "b");
}

TEST_F(ContinuedStringTest, WhatTheWriterSplitsTheReaderJoins) {
  Strings strings = {"", "a", std::string(5000, 'x'), text::utf16ToAnsi(std::u16string(3000, u'中')), "mixed " + text::utf16ToAnsi(u"中文") + " text"};
  for (int i = 0; i < 300; ++i) strings.push_back(i % 3 ? std::string(static_cast<std::size_t>(i), static_cast<char>('a' + i % 26)) : text::utf16ToAnsi(std::u16string(static_cast<std::size_t>(i % 50), u'宋')));
  for (std::uint16_t max : {kMaxRecordSizeBiff8, kMaxRecordSizeBiff5, std::uint16_t{64}, std::uint16_t{12}, std::uint16_t{9}, std::uint16_t{8}}) {
    SCOPED_TRACE(max);
    Bytes bytes = written(max, strings);
    // Every record is within the record size, the first an SST and the rest CONTINUE.
    std::size_t at = 0;
    for (int n = 0; at < bytes.size(); ++n) {
      ASSERT_LE(at + 4, bytes.size());
      std::uint16_t id = cfb::load16(bytes.data() + at);
      std::uint16_t length = cfb::load16(bytes.data() + at + 2);
      EXPECT_EQ(id, n == 0 ? kSst : 0x003C);
      EXPECT_LE(length, max);
      at += 4 + length;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(readStrings(bytes, strings.size()), strings);
  }
}

TEST_F(ContinuedStringTest, RichStringsWrittenAndReadBackInEveryRecordSize) {
  Strings strings = {"plain", std::string(3000, 'r'), text::utf16ToAnsi(u"宋体 bold"), "tail"};
  std::vector<std::vector<TextRun>> runs = {{}, {}, {{0, 5}, {3, 6}}, {}};
  for (std::uint16_t i = 0; i < 700; ++i) runs[1].push_back({static_cast<std::uint16_t>(i * 4), i});
  runs[1].push_back({3000, 1});  // at the text's end: kept
  runs[1].push_back({3001, 1});  // past it: left out
  for (std::uint16_t max : {kMaxRecordSizeBiff8, std::uint16_t{64}, std::uint16_t{9}, std::uint16_t{8}}) {
    SCOPED_TRACE(max);
    ContinuedStringReader& reader = readerOver(written(max, strings, runs));
    std::string text;
    std::vector<TextRun> back;
    for (std::size_t i = 0; i < strings.size(); ++i) {
      ASSERT_TRUE(reader.readStringInto(text, &back));
      EXPECT_EQ(text, strings[i]);
      std::vector<TextRun> want = runs[i];
      if (i == 1) want.pop_back();
      EXPECT_EQ(back, want) << i;
    }
  }
}

}  // namespace
}  // namespace qvorn::biff
