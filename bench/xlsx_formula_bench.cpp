// The .xlsx package of workbooks of many formula cells against the same sheets with
// the formulas' values as numbers: the difference is the cost of spelling the formulas
// (decoding their tokens, the shared and array forms) on the writer's threads.
//
// formulas.xls and constants.xls from $QVORN_FORMULA_WORKBOOKS, made by
// bench/tools/make_formula_workbooks.py with LibreOffice (500,000 formula cells, shared
// and plain); the corpus file with the most formula cells (from QVORN_CORPUS).

#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "biff/biff_reader.h"
#include "control/qvorn_ctrl.h"
#include "platform/cfb/file_handle.h"
#include "platform/text/codepage.h"
#include "xlsx/worker_pool.h"
#include "xlsx/xlsx_writer.h"

namespace {

using namespace qvorn;

std::string fileIn(const char* variable, const char* fallback, const char* relative) {
  const char* root = std::getenv(variable);
  if (root == nullptr && fallback == nullptr) return {};
  std::filesystem::path path = std::filesystem::path(root ? root : fallback) / relative;
  return std::filesystem::exists(path) ? path.string() : std::string();
}

// The workbook read once (a control installs the formula text); null when missing.
CWorkbook* workbookOf(const std::string& path) {
  static std::map<std::string, std::shared_ptr<CQvornCtrl>> read;
  if (path.empty()) return nullptr;
  auto& control = read[path];
  if (!control) {
    text::setAnsiCodePage(65001);
    control = std::make_shared<CQvornCtrl>();
    control->workbook.FileName = text::utf8ToAnsi(path);
    if (!biff::BiffReader(control->workbook).Run().ok()) return nullptr;
  }
  return &control->workbook;
}

void writePackage(benchmark::State& state, const std::string& path) {
  CWorkbook* book = workbookOf(path);
  if (book == nullptr) {
    state.SkipWithError("the workbook is missing (QVORN_CORPUS, QVORN_FORMULA_WORKBOOKS)");
    return;
  }
  xlsx::XlsxOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    int fd = memfd_create("qvorn-bench-xlsx-formulas", 0);
    cfb::FileHandle file(fd);
    xlsx::XlsxWriter(*book, options).writeTo(file);
  }
}

void threadCounts(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(static_cast<int>(xlsx::defaultThreadCount())); }

void BM_Xlsx500kFormulas(benchmark::State& state) {
  writePackage(state, fileIn("QVORN_FORMULA_WORKBOOKS", nullptr, "formulas.xls"));
}
BENCHMARK(BM_Xlsx500kFormulas)->Apply(threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Xlsx500kConstants(benchmark::State& state) {
  writePackage(state, fileIn("QVORN_FORMULA_WORKBOOKS", nullptr, "constants.xls"));
}
BENCHMARK(BM_Xlsx500kConstants)->Apply(threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XlsxCorpusFormulas(benchmark::State& state) {
  writePackage(state, fileIn("QVORN_CORPUS", "../shared/corpus", "biff8/deb-python3-drslib__CMIP5_archive_size_template.xls"));
}
BENCHMARK(BM_XlsxCorpusFormulas)->Apply(threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
