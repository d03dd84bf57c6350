// Writing workbooks of many formula cells as BIFF8: each formula's tokens with its
// result, against the same workbook whose formulas are written as values (the
// constants), so the difference is the cost of writing formulas.
//
// - the corpus file with the most formula cells (from QVORN_CORPUS);
// - formulas.xls and constants.xls from $QVORN_FORMULA_WORKBOOKS, made by
//   bench/tools/make_formula_workbooks.py with LibreOffice (500,000 formula cells).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "biff/biff_reader.h"
#include "biff/biff_writer.h"
#include "formula/cell_formula.h"
#include "model/workbook.h"
#include "platform/text/codepage.h"

namespace {

using namespace qvorn;

std::string inputFile(const char* variable, const char* fallback, const char* relative) {
  const char* root = std::getenv(variable);
  if (root == nullptr && fallback == nullptr) return {};
  std::filesystem::path path = std::filesystem::path(root ? root : fallback) / relative;
  return std::filesystem::exists(path) ? path.string() : std::string();
}

void writeFormulas(benchmark::State& state, const std::string& path) {
  text::setAnsiCodePage(65001);
  formula::installFormulaText();
  if (path.empty()) {
    state.SkipWithError("the workbook is missing (QVORN_CORPUS, QVORN_FORMULA_WORKBOOKS)");
    return;
  }
  CWorkbook book;
  book.FileName = text::utf8ToAnsi(path);
  if (!biff::BiffReader(book).Run().ok()) {
    state.SkipWithError("the file cannot be read");
    return;
  }
  std::filesystem::path out = std::filesystem::temp_directory_path() / "qvorn_formula_write_bench.xls";
  book.FileName = text::utf8ToAnsi(out.string());
  book.FileFormat = xlExcel2000;
  std::size_t formulas = 0;
  for (auto _ : state) {
    biff::BiffWriter writer(book);
    if (!writer.WriteWorkbook()) state.SkipWithError("the file cannot be written");
    formulas = writer.formulaCounts().kept + writer.formulaCounts().compiled;
  }
  state.counters["formulas"] = static_cast<double>(formulas);
  std::filesystem::remove(out);
}

void BM_WriteFormulaWorkbook(benchmark::State& state) {
  writeFormulas(state, inputFile("QVORN_CORPUS", "../shared/corpus",
                                 "biff8/deb-python3-drslib__CMIP5_archive_size_template.xls"));
}
BENCHMARK(BM_WriteFormulaWorkbook)->Unit(benchmark::kMillisecond);

void BM_Write500kFormulas(benchmark::State& state) {
  writeFormulas(state, inputFile("QVORN_FORMULA_WORKBOOKS", nullptr, "formulas.xls"));
}
BENCHMARK(BM_Write500kFormulas)->Unit(benchmark::kMillisecond);

void BM_Write500kConstants(benchmark::State& state) {
  writeFormulas(state, inputFile("QVORN_FORMULA_WORKBOOKS", nullptr, "constants.xls"));
}
BENCHMARK(BM_Write500kConstants)->Unit(benchmark::kMillisecond);

}  // namespace
