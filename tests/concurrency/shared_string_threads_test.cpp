// The shared strings decoded in chunks on several threads: every corpus workbook reads
// the same as on one thread, and a large table of our own (written without EXTSST) is
// cut into chunks by measuring it. The ThreadSanitizer build of this program checks that
// the chunks' readers share nothing but the stream they read.

#include <gtest/gtest.h>

#include <algorithm>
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
  unsigned stringChunks = 0;
  std::string digest;
};

Read readWith(const fs::path& path, unsigned threads) {
  CQvornCtrl control;
  control.readThreads = threads;
  biff::ReadResult result = control.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string())));
  if (!result.ok()) return {};
  return Read{result.stringChunks, testing::readDigest(control)};
}

TEST(SharedStringThreads, CorpusWorkbooks) {
  text::setAnsiCodePage(65001);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(testing::corpusDir() / "biff8")) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::size_t chunked = 0;
  for (const fs::path& file : files) {
    Read one = readWith(file, 1);
    Read many = readWith(file, 5);
    EXPECT_TRUE(many.digest == one.digest) << file;
    if (one.digest.empty()) continue;  // not read either way (encrypted, damaged)
    EXPECT_EQ(one.stringChunks, 1u) << file;
    if (many.stringChunks > 1) ++chunked;
  }
  EXPECT_GT(chunked, 30u);
}

// Texts of every kind the reader treats apart: ASCII, 8-bit above ASCII, 16-bit.
std::string textOf(int i) {
  std::string n = std::to_string(i);
  switch (i % 3) {
    case 0: return "text " + n;
    case 1: return "caf\xC3\xA9 " + n;
    default: return "\xE5\xAE\x8B\xE4\xBD\x93 " + n;
  }
}

TEST(SharedStringThreads, LargeTableOfOurOwnByDefault) {
  text::setAnsiCodePage(65001);
  fs::path path = testing::scratchDir() / "many-strings.xls";
  {
    CQvornCtrl control;
    model::CWorksheet sheet;
    sheet.Name = "Texts";
    model::CCellStore& cells =
        control.workbook.Worksheets.at(control.workbook.Worksheets.append(std::move(sheet))).Cells.store;
    for (int i = 0; i < 80000; ++i) {
      cells.insertScalar(static_cast<std::uint16_t>(i / 4), static_cast<std::uint8_t>(i % 4), model::xlCellTypeString,
                         15, automation::VT_UI4, control.workbook.strings().findOrAdd(textOf(i)));
    }
    ASSERT_TRUE(control.Write(automation::Variant::bstr(text::utf8ToUtf16(path.string()))));
  }
  Read one = readWith(path, 1);
  Read byDefault = readWith(path, 0);
  ASSERT_FALSE(one.digest.empty());
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(byDefault.stringChunks, 1u);
  }
  EXPECT_TRUE(byDefault.digest == one.digest);
}

}  // namespace
}  // namespace qvorn
