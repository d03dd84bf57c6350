// Text: LABEL and RSTRING through the shared strings, the SST with its continuations,
// and the code-page rules for 8-bit and 16-bit characters.

#include <gtest/gtest.h>

#include <cstring>

#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

using automation::Variant;

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override { text::setAnsiCodePage(65001); }
  void TearDown() override { text::setAnsiCodePage(65001); }

  static WorkbookBuilder sheet(Version v) {
    WorkbookBuilder b(v);
    if (v >= kBiff5) b.bof(0x0005).boundSheet(u"S").eof();
    b.bof(0x0010);
    return b;
  }
  static std::string cellText(ReadBack& r, std::uint16_t row, std::uint8_t col) {
    auto cell = r.sheet(0).Cells.store.lookup(row, col);
    return cell ? r.text(cell->value().ui4()) : "<none>";
  }
};

// Without a CODEPAGE record old text is the model's own bytes on a machine of a
// single-byte or GBK page, and Windows-1252 under UTF-8.
TEST_F(TextTest, Biff5EightBitTextWithoutCodePage) {
  WorkbookBuilder b = sheet(kBiff5);
  b.add(0x0204, Body().u16(0).u16(0).u16(15).u16(2).raw("\xC4\xE3"));
  b.eof();
  ASSERT_TRUE(text::setAnsiCodePage(936));
  ReadBack gbk = readBuilt(b);
  EXPECT_EQ(cellText(gbk, 0, 0), "\xC4\xE3");
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  ReadBack utf8 = readBuilt(b);
  EXPECT_EQ(cellText(utf8, 0, 0), "\xC3\x84\xC3\xA3");  // "Äã"
}

// BIFF8's 8-bit form holds the characters U+0000 to U+00FF, not code-page bytes.
TEST_F(TextTest, Biff8CompressedTextIsLatin1) {
  WorkbookBuilder b = sheet(kBiff8);
  b.add(0x0204, Body().u16(0).u16(0).u16(15).u16(4).u8(0).raw("caf\xE9"));
  b.eof();
  ASSERT_TRUE(text::setAnsiCodePage(65001));
  ReadBack r = readBuilt(b);
  EXPECT_EQ(cellText(r, 0, 0), "caf\xC3\xA9");
  ASSERT_TRUE(text::setAnsiCodePage(1252));
  ReadBack r1252 = readBuilt(b);
  EXPECT_EQ(cellText(r1252, 0, 0), "caf\xE9");
}

TEST_F(TextTest, LabelsShareEntriesAndSstKeepsDuplicates) {
  WorkbookBuilder b(kBiff8);
  Body sst;
  sst.u32(5).u32(3);
  for (const char* s : {"dup", "dup", "other"}) sst.u16(static_cast<std::uint16_t>(std::strlen(s))).u8(0).raw(s);
  b.bof(0x0005).add(0x00FC, sst).add(0x00FF, Body().u16(8)).boundSheet(u"S").eof();
  b.bof(0x0010).label(0, 0, u"label").label(0, 1, u"label").label(0, 2, u"dup");
  b.add(0x00FD, Body().u16(1).u16(0).u16(15).u32(1)).eof();
  ReadBack r = readBuilt(b);
  SharedStringTable& strings = r.workbook().strings();
  ASSERT_EQ(strings.size(), 4u);  // dup, dup, other, label
  EXPECT_EQ(strings.textAt(1), "dup");
  EXPECT_EQ(strings.totalCount(), 5 + 3);  // the SST's count and one per LABEL
  EXPECT_EQ(r.sheet(0).Cells.store.lookup(0, 0)->value(), r.sheet(0).Cells.store.lookup(0, 1)->value());
  EXPECT_EQ(r.sheet(0).Cells.store.lookup(0, 2)->value(), Variant::ui4(0));  // first match
  EXPECT_EQ(r.sheet(0).Cells.store.lookup(1, 0)->value(), Variant::ui4(1));
}

TEST_F(TextTest, SstStringsRunOnIntoContinueRecords) {
  WorkbookBuilder b(kBiff8);
  Body sst;
  sst.u32(2).u32(2).u16(6).u8(0).raw("abc");  // the first string breaks after three characters
  b.bof(0x0005).add(0x00FC, sst);
  b.add(0x003C, Body().u8(1).utf16(u"宋体x"));  // and goes on in 16-bit characters
  b.add(0x003C, Body().u16(2).u8(0).raw("ok"));
  b.boundSheet(u"S").eof().bof(0x0010).add(0x00FD, Body().u16(0).u16(0).u16(15).u32(0)).eof();
  ReadBack r = readBuilt(b);
  ASSERT_EQ(r.workbook().strings().size(), 2u);
  EXPECT_EQ(text::ansiToUtf16(r.workbook().strings().textAt(0)), u"abc宋体x");
  EXPECT_EQ(r.workbook().strings().textAt(1), "ok");
  ASSERT_EQ(r.workbook().Worksheets.size(), 1u);  // the main loop went on after the SST
}

TEST_F(TextTest, SstWithAMissingContinuationKeepsWhatWasRead) {
  WorkbookBuilder b(kBiff8);
  Body sst;
  sst.u32(3).u32(1000000).u16(2).u8(0).raw("ok").u16(10).u8(0).raw("cut");
  b.bof(0x0005).add(0x00FC, sst).boundSheet(u"S").eof().bof(0x0010).number(0, 0, 1).eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(r.workbook().strings().size(), 1u);
  ASSERT_EQ(r.workbook().Worksheets.size(), 1u);  // BOUNDSHEET after the SST was still read
  EXPECT_TRUE(r.sheet(0).Cells.store.contains(0, 0));
}

TEST_F(TextTest, CountsBeyondTheBodyTakeWhatIsThere) {
  WorkbookBuilder b = sheet(kBiff8);
  b.add(0x0204, Body().u16(0).u16(0).u16(15).u16(500).u8(1).utf16(u"short"));
  b.add(0x0204, Body().u16(0).u16(1).u16(15).u16(9).u8(0).raw(std::string("zero\0cut", 8)));
  b.eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(cellText(r, 0, 0), "short");
  EXPECT_EQ(cellText(r, 0, 1), "zero");  // text ends at its first zero
}

TEST_F(TextTest, BoundSheetNamesAreTrimmedBeforeBiff8) {
  WorkbookBuilder b(kBiff5);
  b.bof(0x0005).add(0x0085, Body().u32(0).u8(0).u8(0).u8(6).raw("  Ab \t")).eof().bof(0x0010).eof();
  ReadBack r = readBuilt(b);
  ASSERT_EQ(r.workbook().Worksheets.size(), 1u);
  EXPECT_EQ(r.sheet(0).Name, "Ab");
}

}  // namespace
}  // namespace qvorn::biff::testing
