// Reading workbooks of many formula cells with the formulas kept as tokens only, and
// with every formula's text made as well: the cost of keeping formulas is the first, the
// cost of decoding them on demand the difference between the two.
//
// - the corpus file with the most formula cells (from QVORN_CORPUS);
// - formulas.xls and constants.xls from $QVORN_FORMULA_WORKBOOKS, made by
//   bench/tools/make_formula_workbooks.py with LibreOffice: 500,000 formula cells
//   (shared and plain), and the same sheets with the formulas' values as numbers.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "biff/biff_reader.h"
#include "formula/cell_formula.h"
#include "model/workbook.h"
#include "platform/text/codepage.h"

namespace {

using namespace qvorn;

std::string corpusFile(const char* relative) {
  const char* root = std::getenv("QVORN_CORPUS");
  std::filesystem::path path = std::filesystem::path(root ? root : "../shared/corpus") / relative;
  return std::filesystem::exists(path) ? path.string() : std::string();
}

std::string generatedFile(const char* name) {
  const char* root = std::getenv("QVORN_FORMULA_WORKBOOKS");
  if (root == nullptr) return {};
  std::filesystem::path path = std::filesystem::path(root) / name;
  return std::filesystem::exists(path) ? path.string() : std::string();
}

void readFormulas(benchmark::State& state, const std::string& path, bool decode) {
  text::setAnsiCodePage(65001);
  if (path.empty()) {
    state.SkipWithError("the workbook is missing (QVORN_CORPUS, QVORN_FORMULA_WORKBOOKS)");
    return;
  }
  std::size_t formulas = 0, textBytes = 0;
  for (auto _ : state) {
    CWorkbook book;
    book.FileName = text::utf8ToAnsi(path);
    if (!biff::BiffReader(book).Run().ok()) state.SkipWithError("the file cannot be read");
    formulas = 0;
    textBytes = 0;
    for (std::size_t i = 0; i < book.Worksheets.size(); ++i) {
      const model::CWorksheet& sheet = book.Worksheets.at(i);
      sheet.Cells.store.forEachCell([&](const model::CellView& cell) {
        if (!cell.hasFormula()) return;
        ++formulas;
        if (decode) textBytes += formula::cellFormula(book, sheet, cell.row(), cell.col()).size();
      });
    }
    benchmark::DoNotOptimize(textBytes);
  }
  state.counters["formulas"] = static_cast<double>(formulas);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * formulas));
}

const std::string kCorpusFile = corpusFile("biff8/deb-python3-drslib__CMIP5_archive_size_template.xls");

void BM_ReadFormulaWorkbook(benchmark::State& state) { readFormulas(state, kCorpusFile, false); }
BENCHMARK(BM_ReadFormulaWorkbook)->Unit(benchmark::kMillisecond);

void BM_ReadAndDecodeFormulas(benchmark::State& state) { readFormulas(state, kCorpusFile, true); }
BENCHMARK(BM_ReadAndDecodeFormulas)->Unit(benchmark::kMillisecond);

void BM_Read500kFormulas(benchmark::State& state) { readFormulas(state, generatedFile("formulas.xls"), false); }
BENCHMARK(BM_Read500kFormulas)->Unit(benchmark::kMillisecond);

void BM_Read500kFormulasDecoded(benchmark::State& state) { readFormulas(state, generatedFile("formulas.xls"), true); }
BENCHMARK(BM_Read500kFormulasDecoded)->Unit(benchmark::kMillisecond);

void BM_Read500kConstants(benchmark::State& state) { readFormulas(state, generatedFile("constants.xls"), false); }
BENCHMARK(BM_Read500kConstants)->Unit(benchmark::kMillisecond);

}  // namespace
