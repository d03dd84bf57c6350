// Separate controls used on several threads at once: every thread reads, writes and
// exports the same files and must get what one thread alone gets. The process-wide
// state they share (code page, class registry, palette) is touched by all of them; the
// ThreadSanitizer build of this program checks that nothing races.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../cfb/test_tools.h"
#include "com/class_factories.h"
#include "control/qvorn_ctrl.h"
#include "model/cell_value.h"
#include "platform/text/codepage.h"
#include "xml/xml_sheet_writer.h"

namespace qvorn {
namespace {

namespace fs = std::filesystem;
using testing::corpusDir;
using testing::scratchDir;

// What a read gives, in a form two reads can be compared by.
std::string digestOf(CQvornCtrl& control) {
  std::string digest;
  const CWorkbook& book = control.workbook;
  digest += std::to_string(book.FileFormat) + " " + std::to_string(book.Worksheets.size()) + "\n";
  for (std::size_t s = 0; s < book.Worksheets.size(); ++s) {
    const model::CWorksheet& sheet = book.Worksheets.at(s);
    digest += sheet.Name + "\n";
    sheet.Cells.store.forEachCell([&](const model::CellView& cell) {
      model::CellValueKind kind = model::valueKindOf(cell.type());
      std::optional<std::uint64_t> bits = model::valueBitsOf(cell, kind);
      digest += std::to_string(cell.row()) + "," + std::to_string(cell.col()) + ":" + std::to_string(cell.type());
      if (bits) {
        digest += kind == model::CellValueKind::String ? std::string(book.strings().textAt(static_cast<std::int64_t>(*bits)))
                                                       : std::to_string(*bits);
      }
      digest += ";";
    });
  }
  return digest;
}

struct Outcome {
  std::string read, written, xml;
};

// Reads the file, writes it as BIFF8, reads that back, and exports SpreadsheetML.
Outcome runOnce(const fs::path& file, const fs::path& out) {
  auto control = std::make_shared<CQvornCtrl>();
  Outcome outcome;
  if (!control->Read(automation::Variant::bstr(text::utf8ToUtf16(file.string()))).ok()) return outcome;
  outcome.read = digestOf(*control);
  outcome.xml = xml::XmlSheetWriter(control->workbook, xml::environmentOf(control->host)).toUtf8();
  if (!control->Write(automation::Variant::bstr(text::utf8ToUtf16(out.string())))) return outcome;
  auto again = std::make_shared<CQvornCtrl>();
  if (again->Read(automation::Variant::bstr(text::utf8ToUtf16(out.string()))).ok()) outcome.written = digestOf(*again);
  return outcome;
}

std::vector<fs::path> someCorpusFiles() {
  std::vector<fs::path> files;
  for (const char* folder : {"biff2", "biff3", "biff4", "biff5", "biff8"}) {
    std::vector<fs::path> in;
    for (const auto& entry : fs::directory_iterator(corpusDir() / folder)) in.push_back(entry.path());
    std::sort(in.begin(), in.end());
    for (std::size_t i = 0; i < in.size() && i < 4; ++i) files.push_back(in[i]);
  }
  return files;
}

TEST(ConcurrentReads, SeparateControlsOnManyThreadsGiveWhatOneThreadGives) {
  text::setAnsiCodePage(65001);
  std::vector<fs::path> files = someCorpusFiles();
  ASSERT_GE(files.size(), 10u);
  fs::path scratch = scratchDir();
  std::vector<Outcome> expected;
  for (std::size_t i = 0; i < files.size(); ++i) expected.push_back(runOnce(files[i], scratch / ("one" + std::to_string(i) + ".xls")));

  constexpr int kThreads = 4;
  std::vector<std::vector<Outcome>> results(kThreads, std::vector<Outcome>(files.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread walks the files from a different start, so different files overlap.
      for (std::size_t k = 0; k < files.size(); ++k) {
        std::size_t i = (k + static_cast<std::size_t>(t) * 3) % files.size();
        automation::ObjectRef made;
        com::createObject("Qvorn.QvornCtrl.1", &made);  // the class registry, from every thread
        results[t][i] = runOnce(files[i], scratch / ("t" + std::to_string(t) + "_" + std::to_string(i) + ".xls"));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(results[t][i].read, expected[i].read) << files[i];
      EXPECT_EQ(results[t][i].written, expected[i].written) << files[i];
      EXPECT_FALSE(results[t][i].read.empty()) << files[i];
    }
  }
}

// An encrypted workbook large enough to be decrypted by worker threads while it is read,
// read by several controls at once: the decryption's threads must not race with the
// reader or with each other.
TEST(ConcurrentReads, EncryptedWorkbooksDecryptedOnWorkerThreads) {
  text::setAnsiCodePage(65001);
  fs::path path = scratchDir() / "encrypted-large.xls";
  {
    CQvornCtrl control;
    model::CWorksheet sheet;
    sheet.Name = "Numbers";
    model::CCellStore& cells =
        control.workbook.Worksheets.at(control.workbook.Worksheets.append(std::move(sheet))).Cells.store;
    for (std::uint16_t row = 0; row < 60000; ++row) {
      for (std::uint8_t col = 0; col < 4; ++col) cells.insertNumber(row, col, model::xlCellTypeFloat, 15, row * 4 + col + 0.5);
    }
    control.setPassword(u"secret");
    ASSERT_TRUE(control.Write(automation::Variant::bstr(text::utf8ToUtf16(path.string()))));
  }
  ASSERT_GT(fs::file_size(path), 3u << 20);  // past the size decrypted without threads
  auto readOnce = [&] {
    CQvornCtrl control;
    control.setPassword(u"secret");
    return control.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string()))).ok() ? digestOf(control)
                                                                                          : std::string();
  };
  std::string expected = readOnce();
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> results(3);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t) threads.emplace_back([&, t] { results[t] = readOnce(); });
  for (std::thread& thread : threads) thread.join();
  for (const std::string& result : results) EXPECT_TRUE(result == expected);
}

// The .xlsx writer deflates a package's parts on a pool of threads: many threads must give
// the bytes one gives, and share nothing unguarded.
TEST(ConcurrentReads, XlsxPackagesWrittenOnManyThreads) {
  text::setAnsiCodePage(65001);
  CQvornCtrl control;
  ASSERT_TRUE(control.Read(automation::Variant::bstr(text::utf8ToUtf16(someCorpusFiles().back().string()))).ok());
  for (std::uint16_t row = 0; row < 20000; ++row) {  // a sheet of several deflate blocks
    control.workbook.Worksheets.at(0).Cells.store.insertNumber(row, 200, model::xlCellTypeFloat, 15, row * 0.25);
  }
  auto written = [&](unsigned threads) {
    fs::path path = scratchDir() / ("threads-" + std::to_string(threads) + ".xlsx");
    control.xlsxThreads = threads;
    EXPECT_TRUE(control.WriteXLSX(automation::Variant::bstr(text::utf8ToUtf16(path.string()))));
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);  // the same times in both packages
  std::string one = written(1);
  std::string six = written(6);
  ::unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_FALSE(one.empty());
  EXPECT_TRUE(six == one);
}

}  // namespace
}  // namespace qvorn
