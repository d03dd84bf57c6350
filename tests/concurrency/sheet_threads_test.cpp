// One read whose sheets are read on several threads: the threads share the globals read
// before them (fonts, formats, shared strings, names, the decrypted stream) and must
// only read them; the ThreadSanitizer build of this program checks that nothing races.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../cfb/test_tools.h"
#include "control/qvorn_ctrl.h"
#include "platform/text/codepage.h"
#include "read_digest.h"

namespace qvorn {
namespace {

namespace fs = std::filesystem;

struct Read {
  unsigned sheetThreads = 0;
  std::string digest;
};

Read readWith(const fs::path& path, unsigned threads, const std::u16string& password = {}) {
  CQvornCtrl control;
  control.readThreads = threads;
  if (!password.empty()) control.setPassword(password);
  biff::ReadResult result = control.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string())));
  if (!result.ok()) return {};
  return Read{result.sheetThreads, testing::readDigest(control)};
}

TEST(SheetThreads, CorpusWorkbooksOfManySheets) {
  text::setAnsiCodePage(65001);
  std::size_t threaded = 0;
  for (const char* folder : {"biff5", "biff8"}) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(testing::corpusDir() / folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      Read one = readWith(file, 1);
      Read many = readWith(file, 6);
      EXPECT_TRUE(many.digest == one.digest) << file;
      if (many.sheetThreads > 1) ++threaded;
    }
  }
  EXPECT_GT(threaded, 40u);
}

// The .xlsx reader parses sheets on several threads into their own stores and joins
// them in sheet order: every package of the .xlsx corpus gives the same model on six
// threads as on one.
TEST(SheetThreads, CorpusPackagesOfManySheets) {
  text::setAnsiCodePage(65001);
  fs::path root = testing::corpusXlsxDir();
  ASSERT_TRUE(fs::is_directory(root)) << root << " is not the .xlsx corpus";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() != ".tsv" && entry.path().extension() != ".md") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::size_t threaded = 0;
  for (const fs::path& file : files) {
    Read one = readWith(file, 1);
    Read many = readWith(file, 6);
    EXPECT_TRUE(many.digest == one.digest) << file;
    if (many.sheetThreads > 1) ++threaded;
  }
  EXPECT_GT(threaded, 50u);
}

// The cells of a new sheet "Sheet<s>" appended to the control's workbook.
model::CCellStore& appendSheet(CQvornCtrl& control, int s) {
  model::CWorksheet sheet;
  sheet.Name = "Sheet" + std::to_string(s);
  return control.workbook.Worksheets.at(control.workbook.Worksheets.append(std::move(sheet))).Cells.store;
}

// An RC4 workbook is decrypted by the decryptor's own threads; the sheet threads read
// the decrypted stream as its parts they read become ready.
TEST(SheetThreads, EncryptedWorkbookOfManySheets) {
  text::setAnsiCodePage(65001);
  fs::path path = testing::scratchDir() / "encrypted-sheets.xls";
  {
    CQvornCtrl control;
    for (int s = 0; s < 5; ++s) {
      model::CCellStore& cells = appendSheet(control, s);
      for (std::uint16_t row = 0; row < 12000; ++row) {
        for (std::uint8_t col = 0; col < 4; ++col) cells.insertNumber(row, col, model::xlCellTypeFloat, 15, row * 4 + col + s);
      }
    }
    control.setPassword(u"secret");
    ASSERT_TRUE(control.Write(automation::Variant::bstr(text::utf8ToUtf16(path.string()))));
  }
  Read one = readWith(path, 1, u"secret");
  Read many = readWith(path, 5, u"secret");
  ASSERT_FALSE(one.digest.empty());
  EXPECT_EQ(many.sheetThreads, 5u);
  EXPECT_TRUE(many.digest == one.digest);
}

// A host's work beside the sheet threads (ReadOptions::whileSheetsRead) reads the shared
// strings while the sheets are read from the decrypted stream: it sees the whole table,
// and nothing races.
TEST(SheetThreads, WorkBesideTheSheetsSeesTheWholeSharedStrings) {
  text::setAnsiCodePage(65001);
  fs::path path = testing::scratchDir() / "texts-beside.xls";
  std::vector<std::string> written;
  {
    CQvornCtrl control;
    SharedStringTable& strings = control.workbook.strings();
    for (int s = 0; s < 4; ++s) {
      model::CCellStore& cells = appendSheet(control, s);
      for (std::uint16_t row = 0; row < 10000; ++row) {
        std::string text = "text " + std::to_string(s) + " " + std::to_string(row);
        std::uint32_t position = strings.findOrAdd(text);
        if (position == written.size()) written.push_back(text);
        cells.insertScalar(row, 0, model::xlCellTypeString, 15, automation::VT_UI4, position);
        cells.insertNumber(row, 1, model::xlCellTypeFloat, 15, row);
      }
    }
    control.setPassword(u"secret");
    ASSERT_TRUE(control.Write(automation::Variant::bstr(text::utf8ToUtf16(path.string()))));
  }
  std::vector<std::string> seen;
  bool stopped = false;
  CQvornCtrl control;
  control.readThreads = 4;
  control.setPassword(u"secret");
  control.whileSheetsRead = [&](const CWorkbook& workbook, const std::atomic<bool>& sheetsRead) {
    const SharedStringTable& strings = workbook.strings();
    for (std::uint32_t i = 0; i < strings.size(); ++i) seen.emplace_back(strings.textAt(i));
    while (!sheetsRead.load()) std::this_thread::yield();
    stopped = true;
  };
  biff::ReadResult result = control.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string())));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.sheetThreads, 4u);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(seen, written);
  EXPECT_EQ(testing::readDigest(control), readWith(path, 1, u"secret").digest);
}

}  // namespace
}  // namespace qvorn
