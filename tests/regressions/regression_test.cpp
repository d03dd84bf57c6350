// Every input the fuzz targets once failed on, run again through its target.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_entries.h"

namespace qvorn::testing {
namespace {

std::filesystem::path regressionsDir() { return std::filesystem::path(QVORN_TESTS_DIR) / "regressions"; }

TEST(FuzzRegressions, EveryKeptInputRunsCleanly) {
  std::size_t inputs = 0;
  for (const auto& folder : std::filesystem::directory_iterator(regressionsDir())) {
    if (!folder.is_directory()) continue;
    FuzzEntry entry = fuzzEntry(folder.path().filename().string());
    ASSERT_NE(entry, nullptr) << "no fuzz target named " << folder.path().filename();
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
      std::ifstream in(file.path(), std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      SCOPED_TRACE(file.path().string());
      entry(bytes.data(), bytes.size());
      ++inputs;
    }
  }
  RecordProperty("inputs", static_cast<int>(inputs));
}

}  // namespace
}  // namespace qvorn::testing
