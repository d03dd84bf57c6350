// Every corpus file that reads is written and read again, and the second reading must
// give what the first one did, as far as the file carries it (round_trip_compare.h).
// Texts are compared byte for byte: BIFF8 files are read with UTF-8 as the code page
// and older ones with code page 437, which holds every byte. The workbook built through
// the model alone goes through the same check.

#include <gtest/gtest.h>

#include "model_workbook.h"
#include "round_trip_compare.h"
#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

automation::Variant nameOf(const std::filesystem::path& path) {
  return automation::Variant::bstr(text::utf8ToUtf16(path.string()));
}

std::uint32_t codePageFor(const std::filesystem::path& file) {
  XlsStorage probe;
  return probe.Open(text::utf8ToAnsi(file.string())) >= xlExcel97 ? text::kUtf8CodePage : 437;
}

TEST(CorpusRoundTrip, ReadWriteReadKeepsTheWorkbook) {
  std::filesystem::path corpus = qvorn::testing::corpusDir();
  ASSERT_FALSE(corpus.empty());
  std::filesystem::path out = qvorn::testing::scratchDir();
  std::vector<std::filesystem::path> files;
  for (const auto& folder : std::filesystem::directory_iterator(corpus)) {
    if (!folder.is_directory() || !folder.path().filename().string().starts_with("biff")) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 150u);

  std::size_t written = 0;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    text::setAnsiCodePage(codePageFor(file));
    auto first = std::make_shared<CQvornCtrl>();
    if (!first->Read(nameOf(file)).ok()) continue;
    std::size_t sheetsBefore = first->workbook.Worksheets.size();
    std::filesystem::path copy = out / (file.filename().string() + ".xls");
    ASSERT_TRUE(first->Write(nameOf(copy)));
    ++written;
    auto second = std::make_shared<CQvornCtrl>();
    ASSERT_TRUE(second->Read(nameOf(copy)).ok());
    Differences d = compareWorkbooks(first->workbook, sheetsBefore, second->workbook);
    if (!d.lines.empty()) ADD_FAILURE() << report(d);
  }
  text::setAnsiCodePage(text::kDefaultAnsiCodePage);
  EXPECT_GT(written, 150u);
}

TEST(ModelRoundTrip, ReadBackAsBuilt) {
  text::setAnsiCodePage(text::kUtf8CodePage);
  auto built = std::make_shared<CQvornCtrl>();
  buildModelWorkbook(built->workbook);
  std::filesystem::path file = qvorn::testing::scratchDir() / "model.xls";
  ASSERT_TRUE(built->Write(nameOf(file)));
  auto read = std::make_shared<CQvornCtrl>();
  ASSERT_TRUE(read->Read(nameOf(file)).ok());
  Differences d = compareWorkbooks(built->workbook, 2, read->workbook);
  EXPECT_TRUE(d.lines.empty()) << report(d);
  EXPECT_EQ(read->workbook.Worksheets.at(0).Hyperlinks.size(), 6u);
  text::setAnsiCodePage(text::kDefaultAnsiCodePage);
}

}  // namespace
}  // namespace qvorn::biff::testing
