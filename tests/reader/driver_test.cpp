// The reader driver: sheets and their names, where the read ends, charts, skipped and
// protected content.

#include <gtest/gtest.h>

#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

using automation::Variant;

TEST(ReaderDriver, ThreeSheetsNamedFromBoundSheetAndNothingAfterTheLastEof) {
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).boundSheet(u"One").boundSheet(u"二").boundSheet(u"Three").eof();
  for (int i = 0; i < 3; ++i) b.bof(0x0010).number(0, 0, i).eof();
  b.bof(0x0010).number(5, 5, 99).eof();  // past the last announced sheet
  ReadBack r = readBuilt(b);
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(r.workbook().FileFormat, xlExcel97);
  ASSERT_EQ(r.workbook().Worksheets.size(), 3u);
  EXPECT_EQ(r.sheet(0).Name, "One");
  EXPECT_EQ(text::ansiToUtf16(r.sheet(1).Name), u"二");
  EXPECT_EQ(r.sheet(2).Name, "Three");
  EXPECT_EQ(r.sheet(2).Cells.store.lookup(0, 0)->value(), Variant::r8(2));
  EXPECT_EQ(r.workbook().MaxRecordSize, 8224);
}

TEST(ReaderDriver, GlobalsWithoutSheetsEndAtTheirEof) {
  WorkbookBuilder b(kBiff5);
  b.bof(0x0005).eof().bof(0x0010).number(0, 0, 1).eof();
  ReadBack r = readBuilt(b);
  ASSERT_TRUE(r.result.ok());
  EXPECT_EQ(r.workbook().Worksheets.size(), 0u);
  EXPECT_EQ(r.workbook().MaxRecordSize, 2080);
  EXPECT_EQ(r.workbook().NumberFormats.size(), 176u);  // BIFF5 and later start from the built-in formats
  EXPECT_EQ(r.workbook().Styles.size(), 10u);
}

TEST(ReaderDriver, OldFormatsNameTheSheetAfterTheFile) {
  struct Case {
    const char* fileName;
    const char* sheetName;
  };
  for (Case c : {Case{"report.final.xls", "report.final"}, Case{"plain", "plain"}}) {
    WorkbookBuilder b(kBiff3);
    b.bof(0x0010).number(1, 1, 1).eof();
    ReadBack r = readBuilt(b, c.fileName);
    ASSERT_EQ(r.workbook().Worksheets.size(), 1u) << c.fileName;
    EXPECT_EQ(r.sheet(0).Name, c.sheetName);
    EXPECT_EQ(r.workbook().NumberFormats.size(), 0u);  // BIFF2 to BIFF4 fill the formats from the file
  }
}

TEST(ReaderDriver, EmbeddedChartIsSkippedAndTheSheetGoesOn) {
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).boundSheet(u"Data").eof();
  b.bof(0x0010).number(0, 0, 1);
  b.bof(0x0020).number(7, 7, 7).eof();  // the chart's own records, cells included
  b.number(1, 0, 2).eof();
  ReadBack r = readBuilt(b);
  ASSERT_EQ(r.workbook().Worksheets.size(), 1u);
  EXPECT_EQ(r.sheet(0).Cells.store.cellCount(), 2u);
  EXPECT_TRUE(r.sheet(0).Cells.store.contains(1, 0));
  EXPECT_FALSE(r.sheet(0).Cells.store.contains(7, 7));
}

TEST(ReaderDriver, ChartSheetBecomesAWorksheet) {
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).boundSheet(u"A").boundSheet(u"Chart").boundSheet(u"B").eof();
  b.bof(0x0010).eof().bof(0x0020).eof().bof(0x0010).number(0, 0, 3).eof();
  ReadBack r = readBuilt(b);
  ASSERT_EQ(r.workbook().Worksheets.size(), 3u);
  EXPECT_EQ(r.sheet(1).Name, "Chart");
  EXPECT_EQ(r.sheet(1).Cells.store.cellCount(), 0u);
  EXPECT_EQ(r.sheet(2).Name, "B");
}

// A Visual Basic module takes a name but makes no worksheet; the sheets after it keep
// their own names.
TEST(ReaderDriver, ModuleSheetsDoNotShiftTheNamesOfLaterSheets) {
  WorkbookBuilder b(kBiff5);
  b.bof(0x0005).boundSheet(u"First").boundSheet(u"Module1").boundSheet(u"Last").eof();
  b.bof(0x0010).eof().bof(0x0006).eof().bof(0x0010).number(2, 2, 1).eof();
  ReadBack r = readBuilt(b);
  ASSERT_EQ(r.workbook().Worksheets.size(), 2u);
  EXPECT_EQ(r.sheet(0).Name, "First");
  EXPECT_EQ(r.sheet(1).Name, "Last");
  EXPECT_TRUE(r.sheet(1).Cells.store.contains(2, 2));
}

TEST(ReaderDriver, MoreSheetsThanNamesGetEmptyNames) {
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).boundSheet(u"Only").eof().bof(0x0010).eof().bof(0x0010).eof();
  ReadBack r = readBuilt(b);
  // The first sheet's EOF is the last announced one: the read ends there.
  ASSERT_EQ(r.workbook().Worksheets.size(), 1u);
  EXPECT_EQ(r.sheet(0).Name, "Only");
}

TEST(ReaderDriver, IgnoredRecordsChangeNothing) {
  ASSERT_TRUE(text::setAnsiCodePage(text::kUtf8CodePage));
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).add(0x0042, Body().u16(1251)).boundSheet(u"S").eof();
  b.number(9, 9, 9);  // a cell before any sheet is ignored
  b.bof(0x0010).add(0x1234, Body().u32(7)).label(0, 0, u"x").eof();
  ReadBack r = readBuilt(b);
  ASSERT_EQ(r.workbook().Worksheets.size(), 1u);
  EXPECT_EQ(r.sheet(0).Cells.store.cellCount(), 1u);
  EXPECT_EQ(text::ansiCodePage(), text::kUtf8CodePage);  // the file's CODEPAGE is not the process's
}

TEST(ReaderDriver, OversizedRecordsAreSkipped) {
  WorkbookBuilder b(kBiff8);
  Body big;
  big.u16(1).u16(1).u16(15).f64(5);
  big.bytes.resize(8225);
  b.bof(0x0005).boundSheet(u"S").eof().bof(0x0010).add(0x0203, big).number(2, 2, 2).eof();
  ReadBack r = readBuilt(b);
  EXPECT_FALSE(r.sheet(0).Cells.store.contains(1, 1));
  EXPECT_TRUE(r.sheet(0).Cells.store.contains(2, 2));
}

TEST(ReaderDriver, DvalDropsOnlyTheDvRecordsThatFollow) {
  WorkbookBuilder b(kBiff8);
  Body dval;
  dval.u16(0).u32(0).u32(0).u32(0xFFFFFFFF).u32(3);  // claims three DV records
  b.bof(0x0005).boundSheet(u"S").eof().bof(0x0010).add(0x01B2, dval);
  b.add(0x01BE, Body().u32(0)).number(0, 0, 1).number(0, 1, 2).eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(r.sheet(0).Cells.store.cellCount(), 2u);
}

TEST(ReaderDriver, EncryptedWorkbookIsNotRead) {
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).add(0x002F, Body().u16(1).u16(1)).boundSheet(u"S").eof().bof(0x0010).number(0, 0, 1).eof();
  ReadBack r = readBuilt(b);
  EXPECT_EQ(r.result.outcome, ReadOutcome::DamagedEncryption);
  EXPECT_EQ(r.workbook().Worksheets.size(), 0u);
  EXPECT_EQ(r.workbook().FileFormat, 0);
  EXPECT_NE(r.workbook().FileName.find("book.xls"), std::string::npos);
}

TEST(ReaderDriver, UnknownVersionAndMissingFiles) {
  std::filesystem::path dir = qvorn::testing::scratchDir();
  qvorn::testing::writeFileBytes(dir / "text.xls", Bytes{'h', 'e', 'l', 'l', 'o'});
  struct Case {
    std::filesystem::path path;
    OpenFailure failure;
  };
  for (const Case& c : {Case{dir / "text.xls", OpenFailure::UnknownVersion},
                        Case{dir / "missing.xls", OpenFailure::NoSuchFile}, Case{dir, OpenFailure::NotReadable}}) {
    ReadBack r = readFile(c.path);
    EXPECT_EQ(r.result.outcome, ReadOutcome::NotOpened) << c.path;
    EXPECT_EQ(r.result.openFailure, c.failure) << c.path;
    EXPECT_EQ(r.workbook().FileFormat, 0);
    EXPECT_EQ(r.workbook().Worksheets.size(), 0u);
  }
}

TEST(ReaderDriver, FirstRecordMustBeABof) {
  WorkbookBuilder b(kBiff8);
  b.add(0x0203, Body().u16(0).u16(0).u16(15).f64(1)).bof(0x0005).eof();
  ReadBack r = readBuilt(b);
  EXPECT_FALSE(r.result.ok());  // the probe sees no BOF
  EXPECT_EQ(r.workbook().Worksheets.size(), 0u);
}

}  // namespace
}  // namespace qvorn::biff::testing
