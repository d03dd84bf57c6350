// Converting to .xlsx with the cells streamed from the file: every workbook gives the
// bytes the model path gives (read whole, then write), whether its cells were streamed
// or it fell back to being read whole; and a file whose cells changed after they were
// indexed is read again rather than written from what no longer holds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../cfb/test_tools.h"
#include "platform/text/codepage.h"
#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

automation::Variant name(const fs::path& path) { return automation::Variant::bstr(text::utf8ToUtf16(path.string())); }

struct Conversion {
  bool read = false;
  bool streamed = false;       // some sheet's cells were streamed
  bool firstStreamed = false;  // the first sheet's were
  std::string bytes;
};

Conversion convert(const fs::path& input, const fs::path& output, bool stream, unsigned threads) {
  Conversion result;
  CQvornCtrl control;
  control.streamCellsOnRead = stream;
  control.xlsxThreads = threads;
  control.readThreads = threads;  // a count given reads the sheets of any workbook on threads
  result.read = control.Read(name(input)).ok();
  result.streamed = control.streamedCells() != nullptr;
  result.firstStreamed = result.streamed && control.streamedCells()->sheet(0) != nullptr;
  if (result.read) {
    try {
      if (control.WriteXLSX(name(output))) result.bytes = fileBytes(output);
    } catch (const std::exception& error) {
      result.bytes = std::string("refused: ") + error.what();
    }
  }
  return result;
}

class StreamedCellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text::setAnsiCodePage(65001);
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  }
  void TearDown() override { ::unsetenv("SOURCE_DATE_EPOCH"); }

  // Converts both ways (streamed, read and written on three threads; from the model, on
  // one) and compares.
  Conversion bothWays(const fs::path& input) {
    Conversion streamed = convert(input, dir / "streamed.xlsx", true, 3);
    Conversion whole = convert(input, dir / "whole.xlsx", false, 1);
    EXPECT_FALSE(whole.streamed);
    EXPECT_EQ(streamed.read, whole.read) << input;
    EXPECT_TRUE(streamed.bytes == whole.bytes) << input << ": " << streamed.bytes.size() << " against "
                                               << whole.bytes.size() << " bytes";
    return streamed;
  }

  fs::path dir = qvorn::testing::scratchDir();
};

TEST_F(StreamedCellsTest, EveryCorpusFileGivesTheModelsBytes) {
  std::size_t files = 0, streamed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(qvorn::testing::corpusDir())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xls") continue;
    ++files;
    if (bothWays(entry.path()).streamed) ++streamed;
  }
  ASSERT_GT(files, 100u);
  // The BIFF8 files stream, but for their sheets of formulas or LABEL records; a fault
  // that always fell back would pass the comparisons above.
  EXPECT_GT(streamed, 140u) << streamed << " of " << files;
}

// A BIFF8 workbook of one sheet for each of `sheets`, which writes its records.
fs::path writeSheets(const fs::path& path, const std::vector<std::function<void(WorkbookBuilder&)>>& sheets) {
  auto build = [&](const std::vector<std::uint32_t>& offsets, std::vector<std::uint32_t>& starts) {
    WorkbookBuilder b(kBiff8);
    b.bof(0x0005);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      std::string sheet = "S" + std::to_string(i);
      Body body;
      body.u32(offsets.empty() ? 0 : offsets[i]).u8(0).u8(0).u8(static_cast<std::uint8_t>(sheet.size())).u8(0).raw(sheet);
      b.add(0x0085, body);
    }
    b.eof();
    starts.clear();
    for (const auto& records : sheets) {
      starts.push_back(static_cast<std::uint32_t>(b.stream().size()));
      b.bof(0x0010);
      records(b);
      b.eof();
    }
    return b;
  };
  std::vector<std::uint32_t> starts, again;
  build({}, starts);
  build(starts, again).save(path);
  return path;
}

// Two sheets: the case's, then one of two numbers.
fs::path writeBook(const fs::path& path, const std::function<void(WorkbookBuilder&)>& first) {
  return writeSheets(path, {first, [](WorkbookBuilder& b) { b.number(0, 0, 1.5).number(3, 2, -2); }});
}

Body rk(std::uint16_t row, std::uint16_t col, std::int32_t value) {
  return std::move(Body().u16(row).u16(col).u16(15).u32(static_cast<std::uint32_t>(value) << 2 | 2));
}
Body mulRk(std::uint16_t row, std::uint16_t col, int count) {
  Body body;
  body.u16(row).u16(col);
  for (int i = 0; i < count; ++i) body.u16(15).u32(static_cast<std::uint32_t>(row * 7 + i) << 2 | 2);
  body.u16(static_cast<std::uint16_t>(col + count - 1));
  return body;
}
Body rowRecord(std::uint16_t row, std::uint16_t height) {
  return std::move(Body().u16(row).u16(0).u16(0).u16(height).u16(0).u16(0).u32(0x100 | 0x40));
}

// Many rows with gaps, row formats without cells, MULRK, MULBLANK, booleans and shared
// strings: several runs of the writer, each read in many windows.
void largeSheet(WorkbookBuilder& b) {
  for (std::uint16_t row = 0; row < 30000; ++row) {
    if (row % 1000 == 999) {
      b.add(0x0208, rowRecord(row, 600));  // a row format, no cells
      continue;
    }
    if (row % 7 == 3) continue;  // a gap
    if (row % 100 == 0) b.add(0x0208, rowRecord(row, 400));
    b.number(row, 0, row * 0.25);
    b.add(0x027E, rk(row, 1, row));
    if (row % 3 == 0) b.add(0x00BD, mulRk(row, 2, 4));
    if (row % 5 == 0) b.add(0x0205, Body().u16(row).u16(7).u16(15).u8(1).u8(0));
    if (row % 11 == 0) b.add(0x00BE, Body().u16(row).u16(8).u16(15).u16(15).u16(9));
  }
  b.add(0x0208, rowRecord(40000, 500));
  b.add(0x00E5, Body().u16(1).u16(2).u16(4).u16(0).u16(1));  // MERGEDCELLS after the cells
}

struct Layout {
  const char* name;
  std::function<void(WorkbookBuilder&)> records;
  bool streams;  // the first sheet's cells; the second sheet's always stream
};

TEST_F(StreamedCellsTest, LayoutsThatStreamOrFallBackGiveTheModelsBytes) {
  const Layout layouts[] = {
      {"large", largeSheet, true},
      {"empty", [](WorkbookBuilder&) {}, false},  // nothing to stream
      {"rows out of order", [](WorkbookBuilder& b) { b.number(5, 0, 1).number(2, 0, 2).number(7, 1, 3); }, false},
      {"columns out of order", [](WorkbookBuilder& b) { b.number(5, 3, 1).number(5, 1, 2); }, false},
      {"a cell given twice", [](WorkbookBuilder& b) { b.number(5, 3, 1).number(5, 3, 2); }, false},
      {"a text cell", [](WorkbookBuilder& b) { b.number(0, 0, 1).label(1, 0, u"text"); }, false},
      {"a formula",
       [](WorkbookBuilder& b) {
         Body formula;
         formula.u16(1).u16(0).u16(15).f64(3).u16(0).u32(0).u16(3).u8(0x1E).u16(3);
         b.number(0, 0, 1).add(0x0006, formula);
       },
       false},
      {"MULRK past the last column", [](WorkbookBuilder& b) { b.add(0x00BD, mulRk(0, 250, 8)); }, false},
      {"cells after a chart",
       [](WorkbookBuilder& b) {
         b.number(0, 0, 1).bof(0x0020).add(0x1002, Body().u32(0).u32(0).u32(0).u32(0)).eof().number(9, 0, 2);
       },
       false},
      {"cells before a chart", [](WorkbookBuilder& b) { b.number(0, 0, 1).bof(0x0020).number(0, 0, 5).eof(); }, true},
      {"a MULRK cut short", [](WorkbookBuilder& b) { b.add(0x00BD, Body().u16(0).u16(0).u16(15).u32(6).u8(1)); }, true},
      {"a formula after many cells",
       [](WorkbookBuilder& b) {
         largeSheet(b);
         Body formula;
         formula.u16(50000).u16(0).u16(15).f64(3).u16(0).u32(0).u16(3).u8(0x1E).u16(3);
         b.add(0x0006, formula).number(50001, 1, 4);
       },
       false},
      {"a text cell among others", [](WorkbookBuilder& b) { b.number(0, 0, 1).label(0, 1, u"text").number(2, 2, 3); }, false},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    fs::path file = writeBook(dir / "book.xls", layout.records);
    Conversion streamed = bothWays(file);
    EXPECT_TRUE(streamed.read);
    EXPECT_TRUE(streamed.streamed);
    EXPECT_EQ(streamed.firstStreamed, layout.streams);
    EXPECT_FALSE(streamed.bytes.empty());
  }
}

TEST_F(StreamedCellsTest, ManySheetsWhoseCountsWouldOutgrowTheFileAreReadWhole) {
  // A cell in the last row of each sheet: a few bytes of file, a whole sheet's counts.
  std::vector<std::function<void(WorkbookBuilder&)>> sheets(
      40, [](WorkbookBuilder& b) { b.number(65535, 0, 1).number(65535, 3, 2); });
  EXPECT_FALSE(bothWays(writeSheets(dir / "many.xls", sheets)).streamed);
  sheets.resize(3);
  EXPECT_TRUE(bothWays(writeSheets(dir / "few.xls", sheets)).streamed);
}

TEST_F(StreamedCellsTest, WritingBiff8AfterAStreamedReadTakesTheCellsFromTheFile) {
  fs::path file = writeBook(dir / "book.xls", largeSheet);
  std::string written[2];
  for (bool stream : {true, false}) {
    CQvornCtrl control;
    control.streamCellsOnRead = stream;
    ASSERT_TRUE(control.Read(name(file)).ok());
    EXPECT_EQ(control.streamedCells() != nullptr, stream);
    fs::path out = dir / (stream ? "streamed.xls" : "whole.xls");
    ASSERT_TRUE(control.Write(name(out)));
    written[stream ? 0 : 1] = fileBytes(out);
  }
  EXPECT_GT(written[1].size(), 500000u);
  EXPECT_TRUE(written[0] == written[1]);
}

TEST_F(StreamedCellsTest, CellsThatChangedAfterTheIndexAreReadAgain) {
  fs::path file = writeBook(dir / "book.xls", largeSheet);
  CQvornCtrl control;
  control.streamCellsOnRead = true;
  control.xlsxThreads = 2;
  ASSERT_TRUE(control.Read(name(file)).ok());
  ASSERT_NE(control.streamedCells(), nullptr);
  // The same file, changed in place: the NUMBER record of row 1 becomes a record of no
  // interest, so that the row holds one cell fewer than the index counted.
  std::string bytes = fileBytes(file);
  std::string cell = std::string("\x03\x02\x0E\x00\x01\x00\x00\x00", 8);
  std::size_t at = bytes.find(cell);
  ASSERT_NE(at, std::string::npos);
  bytes[at] = '\x07';
  bytes[at + 1] = '\x08';
  {
    std::ofstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_TRUE(control.WriteXLSX(name(dir / "streamed.xlsx")));
  Conversion whole = convert(file, dir / "whole.xlsx", false, 1);
  EXPECT_TRUE(fileBytes(dir / "streamed.xlsx") == whole.bytes);
  EXPECT_EQ(control.streamedCells(), nullptr);  // read whole the second time
}

}  // namespace
}  // namespace qvorn::biff::testing
