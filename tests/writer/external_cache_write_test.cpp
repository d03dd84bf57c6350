// The values cached of other files' cells as the BIFF8 writer writes them: after each
// external SUPBOOK and its EXTERNNAMEs, one XCT per cached sheet and a CRN per run of
// neighbouring cells of a row, split where a record is full; and the same cache read
// back from every corpus file that has one.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cached_cells_text.h"
#include "formula/cell_formula.h"
#include "formula/formula_compiler.h"
#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

using automation::Variant;
using Kind = model::CachedCell::Kind;

constexpr std::uint16_t kSupBook = 0x01AE, kExternName = 0x0023, kXct = 0x0059, kCrn = 0x005A,
                        kExternSheet = 0x0017, kContinue = 0x003C;

model::CachedCell cell(std::uint16_t row, std::uint16_t col, Kind kind, double number = 0, std::string text = {}) {
  return model::CachedCell{row, col, kind, number, std::move(text)};
}

class ExternalCacheWriteTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    text::setAnsiCodePage(text::kUtf8CodePage);
    formula::installFormulaText();
  }
  void TearDown() override { text::setAnsiCodePage(text::kDefaultAnsiCodePage); }

  // One sheet "A" and the tables: this workbook, then "Other.xls" with the sheets
  // "Data" and "More" and the name "Total".
  model::ExternalBook& otherBook() {
    addSheet("A");
    model::FormulaLinks& links = *book.formulaLinks;
    links.sheetNames = {"A"};
    model::ExternalBook self;
    self.kind = model::ExternalBook::Kind::Self;
    self.sheets = {"A"};
    links.books.push_back(self);
    model::ExternalBook other;
    other.kind = model::ExternalBook::Kind::External;
    other.fileName = "\x01Other.xls";
    other.sheets = {"Data", "More"};
    other.names = {"Total"};
    links.books.push_back(other);
    links.sheetSpans.push_back({1, 0, 0});
    return links.books.back();
  }

  model::ExternalBook readBackBook(std::size_t index) {
    CQvornCtrl read;
    EXPECT_TRUE(read.Read(Variant::bstr(text::utf8ToUtf16(path.string()))).ok());
    const auto& books = read.workbook.formulaLinks->books;
    return index < books.size() ? books[index] : model::ExternalBook{};
  }
};

TEST_F(ExternalCacheWriteTest, RecordsAfterTheNamesOfTheirBook) {
  model::ExternalBook& other = otherBook();
  other.cache.push_back({1,
                         {cell(0, 0, Kind::Number, 2.5), cell(0, 1, Kind::Text, 0, "ab\xC3\xA9"),
                          cell(0, 2, Kind::Boolean, 1), cell(0, 3, Kind::Error, 42), cell(0, 5, Kind::Empty),
                          cell(7, 0, Kind::Text, 0, "x")}});
  other.cache.push_back({0, {}});
  std::string cache = qvorn::testing::cacheText(other);
  WrittenFile file = write();

  std::vector<std::uint16_t> ids;
  for (const Record& r : file.globals()) {
    if (r.id == kSupBook || r.id == kExternName || r.id == kXct || r.id == kCrn || r.id == kExternSheet) {
      ids.push_back(r.id);
    }
  }
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{kSupBook, kSupBook, kExternName, kXct, kCrn, kCrn, kCrn, kXct,
                                             kExternSheet}));
  Records xcts = withId(file.globals(), kXct);
  ASSERT_EQ(xcts.size(), 2u);
  EXPECT_EQ(xcts[0].u16(0), 3u);  // three CRNs: columns 0-3 of row 0, column 5, row 7
  EXPECT_EQ(xcts[0].u16(2), 1u);
  EXPECT_EQ(xcts[1].u16(0), 0u);
  EXPECT_EQ(xcts[1].u16(2), 0u);
  Records crns = withId(file.globals(), kCrn);
  ASSERT_EQ(crns.size(), 3u);
  const Record& first = crns[0];
  EXPECT_EQ(first.u8(0), 3u);  // last column
  EXPECT_EQ(first.u8(1), 0u);  // first column
  EXPECT_EQ(first.u16(2), 0u);
  EXPECT_EQ(first.u8(4), 0x01);
  EXPECT_EQ(first.f64(5), 2.5);
  EXPECT_EQ(first.u8(13), 0x02);
  EXPECT_EQ(first.u16(14), 3u);
  EXPECT_EQ(first.u8(16), 0x01);  // 16-bit characters for a text past ASCII
  EXPECT_EQ(first.utf16(17, 3), u"ab\u00e9");
  std::size_t at = 23;
  EXPECT_EQ(first.u8(at), 0x04);
  EXPECT_EQ(first.u8(at + 1), 1u);
  EXPECT_EQ(first.u8(at + 9), 0x10);
  EXPECT_EQ(first.u8(at + 10), 42u);
  EXPECT_EQ(first.body.size(), at + 18);
  EXPECT_EQ(crns[1].u8(0), 5u);
  EXPECT_EQ(crns[1].u8(1), 5u);
  EXPECT_EQ(crns[1].u8(4), 0x00);
  EXPECT_EQ(crns[1].body.size(), 13u);
  EXPECT_EQ(crns[2].u16(2), 7u);
  EXPECT_EQ(crns[2].u16(5), 1u);
  EXPECT_EQ(crns[2].u8(7), 0x00);  // "x" in 8-bit characters
  EXPECT_EQ(crns[2].u8(8), 'x');

  EXPECT_EQ(qvorn::testing::cacheText(readBackBook(1)), cache);
}

// A book with more sheet names than one SUPBOOK holds: the names run on into CONTINUE
// records, strings split across them, and all of them (and a cache of a late sheet) read
// back; the EXTERNNAME and XCT after them are still found.
TEST_F(ExternalCacheWriteTest, ASheetListPastOneRecordReadsBackWhole) {
  model::ExternalBook& other = otherBook();
  other.sheets.clear();
  for (int i = 0; i < 900; ++i) {
    other.sheets.push_back((i % 3 == 0 ? "Feuille \xC3\xA9t\xC3\xA9 " : "Sheet of the year ") + std::to_string(i));
  }
  other.cache.push_back({850, {cell(2, 1, Kind::Number, 7)}});
  std::vector<std::string> sheets = other.sheets;
  std::string cache = qvorn::testing::cacheText(other);
  WrittenFile file = write();
  EXPECT_GT(withId(file.globals(), kContinue).size(), 1u);

  model::ExternalBook back = readBackBook(1);
  EXPECT_EQ(back.fileName, "\x01Other.xls");
  EXPECT_EQ(back.sheets, sheets);
  EXPECT_EQ(back.names, std::vector<std::string>{"Total"});
  EXPECT_EQ(qvorn::testing::cacheText(back), cache);
}

// A workbook that says not to save its links' values (BOOKBOOL) is written without them.
TEST_F(ExternalCacheWriteTest, NoneWhereTheWorkbookSaysNotToSaveThem) {
  model::ExternalBook& other = otherBook();
  other.cache.push_back({0, {cell(0, 0, Kind::Number, 1)}});
  book.SaveLinkValues = 0;
  WrittenFile file = write();
  EXPECT_TRUE(withId(file.globals(), kXct).empty());
  EXPECT_TRUE(withId(file.globals(), kCrn).empty());
  model::ExternalBook back = readBackBook(1);
  EXPECT_EQ(back.sheets, (std::vector<std::string>{"Data", "More"}));
  EXPECT_TRUE(back.cache.empty());
}

// A row of long texts takes several CRNs, each within the record size and none
// continued; a text longer than any record holds is cut to what one does.
TEST_F(ExternalCacheWriteTest, LongRowsSplitWhereARecordIsFull) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t columns;
    std::size_t kept;  // characters each text keeps
  };
  const std::string wide = "\xC3\xA9";
  std::string wideText;
  for (int i = 0; i < 300; ++i) wideText += wide;
  std::string hugeWide;
  for (int i = 0; i < 5000; ++i) hugeWide += wide;
  const Case cases[] = {
      {"300 16-bit characters in 256 columns", wideText, 256, 300},
      {"ASCII past a record", std::string(10000, 'a'), 2, 8216},
      {"16-bit characters past a record", hugeWide, 3, 4108},
  };
  // One row per case.
  model::ExternalBook& other = otherBook();
  model::CachedSheet sheet{0, {}};
  for (std::uint16_t row = 0; row < std::size(cases); ++row) {
    for (std::size_t col = 0; col < cases[row].columns; ++col) {
      sheet.cells.push_back(cell(row, static_cast<std::uint16_t>(col), Kind::Text, 0, cases[row].text));
    }
  }
  other.cache.push_back(sheet);
  WrittenFile file = write();
  Records crns = withId(file.globals(), kCrn);
  EXPECT_EQ(withId(file.globals(), kXct).at(0).u16(0), crns.size());
  EXPECT_TRUE(withId(file.globals(), kContinue).empty()) << "no CONTINUE in the globals";
  model::ExternalBook read = readBackBook(1);
  ASSERT_EQ(read.cache.size(), 1u);
  for (std::uint16_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.what);
    std::size_t records = 0;
    std::size_t next = 0;
    for (const Record& r : crns) {
      if (r.u16(2) != row) continue;
      ++records;
      EXPECT_LE(r.body.size(), 8224u);
      EXPECT_EQ(r.u8(1), next) << "the runs go on where the last ended";
      next = r.u8(0) + 1u;
    }
    EXPECT_GT(records, 1u);
    EXPECT_EQ(next, c.columns);
    std::size_t cells = 0;
    for (const model::CachedCell& got : read.cache[0].cells) {
      if (got.row != row) continue;
      ++cells;
      ASSERT_EQ(text::ansiToUtf16(got.text).size(), c.kept);
      EXPECT_EQ(text::ansiToUtf16(got.text), text::ansiToUtf16(c.text).substr(0, c.kept));
    }
    EXPECT_EQ(cells, c.columns);
  }
}

// The corpus files with a cache: read, written, read again, every external book keeps
// the same cells and values.
TEST(ExternalCacheCorpus, SameCacheReadBack) {
  const char* kFiles[] = {
      "calamine__optional_records.xls",          "deb-python3-drslib__CMIP5_archive_size_template.xls",
      "edr__StringContinuationAfterCharacterData.xls", "poi__50939.xls",
      "poi__53446.xls",                          "poi__ContinueRecordProblem.xls",
      "poi__StringContinueRecords.xls",          "poi__ex45978-extraLinkTableSheets.xls",
  };
  text::setAnsiCodePage(text::kUtf8CodePage);
  std::filesystem::path corpus = qvorn::testing::corpusDir();
  ASSERT_FALSE(corpus.empty());
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    std::filesystem::path source = corpus / "biff8" / name;
    ASSERT_TRUE(std::filesystem::exists(source));
    CQvornCtrl original;
    ASSERT_TRUE(original.Read(Variant::bstr(text::utf8ToUtf16(source.string()))).ok());
    std::vector<std::string> before;
    std::size_t cells = 0;
    for (const model::ExternalBook& b : original.workbook.formulaLinks->books) {
      if (b.kind != model::ExternalBook::Kind::External) continue;
      before.push_back(qvorn::testing::cacheText(b));
      for (const model::CachedSheet& s : b.cache) cells += s.cells.size();
    }
    EXPECT_GT(cells, 0u);
    std::filesystem::path copy = qvorn::testing::scratchDir() / "cache-copy.xls";
    ASSERT_TRUE(original.Write(Variant::bstr(text::utf8ToUtf16(copy.string()))));
    CQvornCtrl again;
    ASSERT_TRUE(again.Read(Variant::bstr(text::utf8ToUtf16(copy.string()))).ok());
    std::vector<std::string> after;
    for (const model::ExternalBook& b : again.workbook.formulaLinks->books) {
      if (b.kind == model::ExternalBook::Kind::External) after.push_back(qvorn::testing::cacheText(b));
    }
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "book " << i;
  }
  text::setAnsiCodePage(text::kDefaultAnsiCodePage);
}

}  // namespace
}  // namespace qvorn::biff::testing
