// BIFF8 workbooks written by hand through XlsStorage, RecordStream and
// ContinuedStringWriter, at workbook stream sizes around every storage boundary, are
// read back by our reader exactly as written and opened by LibreOffice, which must show
// the cells' texts (the shared strings, split over CONTINUE records) and number.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "biff/continued_string_writer.h"
#include "biff/record_stream.h"
#include "biff/xls_storage.h"
#include "platform/text/codepage.h"
#include "storage_fixtures.h"

namespace qvorn::biff {
namespace {

using testing::Bytes;

struct WorkbookPlan {
  std::string name;
  std::uint32_t codePage = 936;
  std::vector<std::string> strings;       // the shared strings, in the code page
  std::vector<std::uint32_t> cells;       // row r, column A shows strings[cells[r]]
  std::size_t exactSize = 0;              // pad the stream to this size after the last EOF
};

Bytes bof(std::uint16_t type) {
  Bytes body(16);
  cfb::store16(body.data(), 0x0600);
  cfb::store16(body.data() + 2, type);
  cfb::store16(body.data() + 4, 0x0DBB);
  cfb::store16(body.data() + 6, 0x07CC);
  cfb::store32(body.data() + 12, 6);
  return body;
}

// Writes the workbook and answers the workbook stream's bytes as written.
Bytes writeWorkbook(const std::filesystem::path& path, const WorkbookPlan& plan) {
  text::setAnsiCodePage(plan.codePage);
  XlsStorage storage;
  EXPECT_TRUE(storage.Create(text::utf8ToAnsi(path.string()), xlExcel2000));
  RecordStream records(storage, maxRecordSizeFor(xlExcel2000));
  records.writeRecord(0x0809, bof(0x0005));
  records.writeRecord16(0x0042, 1200);  // CODEPAGE: UTF-16
  std::uint64_t boundSheet = storage.Seek(0, 1) + 4;
  Bytes sheetName = {0, 0, 0, 0, 0, 0, 6, 0, 'S', 'h', 'e', 'e', 't', '1'};
  records.writeRecord(0x0085, sheetName);
  ContinuedStringWriter sst(records, 0x00FC);
  Bytes counts(8);
  cfb::store32(counts.data(), static_cast<std::uint32_t>(plan.cells.size()));
  cfb::store32(counts.data() + 4, static_cast<std::uint32_t>(plan.strings.size()));
  sst.writeFixed(counts);
  for (const std::string& text : plan.strings) sst.writeString(text);
  sst.finish();
  records.writeRecord(kEofRecord, {});

  std::uint64_t sheetStart = storage.Seek(0, 1);
  std::uint8_t position[4];
  cfb::store32(position, static_cast<std::uint32_t>(sheetStart));
  storage.Seek(static_cast<std::int64_t>(boundSheet), 0);
  storage.Write(position, 4);
  storage.Seek(0, 2);
  records.writeRecord(0x0809, bof(0x0010));
  Bytes dimensions(14);
  cfb::store32(dimensions.data() + 4, static_cast<std::uint32_t>(plan.cells.size()));
  cfb::store16(dimensions.data() + 10, 2);
  records.writeRecord(0x0200, dimensions);
  for (std::size_t row = 0; row < plan.cells.size(); ++row) {
    Bytes labelSst(10);
    cfb::store16(labelSst.data(), static_cast<std::uint16_t>(row));
    cfb::store32(labelSst.data() + 6, plan.cells[row]);
    records.writeRecord(0x00FD, labelSst);
  }
  Bytes number(14);
  cfb::store16(number.data() + 2, 1);
  double value = 42.5;
  std::memcpy(number.data() + 6, &value, 8);
  records.writeRecord(0x0203, number);
  records.writeRecord(kEofRecord, {});
  std::uint64_t end = storage.Seek(0, 1);
  EXPECT_LE(end, plan.exactSize == 0 ? end : plan.exactSize) << plan.name;
  if (plan.exactSize > end) {
    Bytes padding(plan.exactSize - end, 0);
    storage.Write(padding.data(), padding.size());
  }
  Bytes stream(storage.Seek(0, 2));
  storage.Seek(0, 0);
  storage.Read(stream.data(), stream.size());
  storage.Commit();
  storage.Close();
  return stream;
}

std::vector<WorkbookPlan> workbooks() {
  std::vector<WorkbookPlan> plans;
  auto chinese = [] {
    text::setAnsiCodePage(936);
    return text::utf16ToAnsi(u"宋体 工作表");
  };
  for (std::size_t size : {512, 4095, 4096, 4097}) {
    plans.push_back({"size" + std::to_string(size), 936, {"hello", chinese()}, {0, 1}, size});
  }
  text::setAnsiCodePage(1251);
  plans.push_back({"cyrillic", 1251, {text::utf16ToAnsi(u"Жук € ёж"), "plain"}, {0, 1}, 0});
  // A stream past the 109 FAT sectors the header lists (about 7 MB): 1900 strings of
  // almost 4000 characters, every one split over CONTINUE records.
  WorkbookPlan big{"large", 936, {}, {0, 950, 1899}, 0};
  for (int i = 0; i < 1900; ++i) {
    std::string text = "s" + std::to_string(i) + "-";
    text += i % 2 ? std::string(3990, static_cast<char>('a' + i % 26)) : chinese() + std::string(3900, 'z');
    big.strings.push_back(text);
  }
  plans.push_back(big);
  return plans;
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LibreOfficeInterop, OpensHandWrittenWorkbooksOfEveryBoundarySize) {
  std::filesystem::path folder = qvorn::testing::scratchDir();
  std::vector<WorkbookPlan> plans = workbooks();
  std::string files;
  for (const WorkbookPlan& plan : plans) {
    std::filesystem::path path = folder / (plan.name + ".xls");
    Bytes stream = writeWorkbook(path, plan);
    EXPECT_EQ(stream.size() == plan.exactSize, plan.exactSize != 0);
    EXPECT_EQ(stream.size() > 7'200'000u, plan.name == "large");
    XlsStorage storage;
    EXPECT_EQ(storage.Open(text::utf8ToAnsi(path.string())), xlExcel97) << plan.name;
    Bytes back(stream.size() + 1);
    back.resize(storage.Read(back.data(), back.size()));
    EXPECT_TRUE(back == stream) << plan.name;
    files += " " + qvorn::testing::shellQuote(path.string());
  }
  text::setAnsiCodePage(936);

  std::filesystem::path out = folder / "csv";
  std::string profile = "file://" + (folder / "profile").string();
  qvorn::testing::CommandResult result = qvorn::testing::runCommand(
      "soffice -env:UserInstallation=" + qvorn::testing::shellQuote(profile) +
      " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir " +
      qvorn::testing::shellQuote(out.string()) + files);
  ASSERT_EQ(result.exitCode, 0) << result.output;

  for (const WorkbookPlan& plan : plans) {
    SCOPED_TRACE(plan.name);
    std::string csv = readText(out / (plan.name + ".csv"));
    ASSERT_FALSE(csv.empty()) << result.output;
    std::istringstream lines(csv);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), plan.cells.size());
    text::setAnsiCodePage(plan.codePage);
    for (std::size_t row = 0; row < plan.cells.size(); ++row) {
      std::string expected = text::ansiToUtf8(plan.strings[plan.cells[row]]);
      std::string cell = rows[row].substr(0, rows[row].rfind(','));
      if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = cell.substr(1, cell.size() - 2);
      EXPECT_EQ(cell, expected) << "row " << row;
      EXPECT_EQ(rows[row].substr(rows[row].rfind(',') + 1), row == 0 ? "42.5" : "") << "row " << row;
    }
  }
  text::setAnsiCodePage(936);
}

}  // namespace
}  // namespace qvorn::biff
