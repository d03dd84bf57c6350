// Reading a workbook of many formula cells (the corpus file with the most, from
// QVORN_CORPUS) with the formulas kept as tokens only, and with every formula's text
// made as well: the cost of keeping formulas is the first, the cost of decoding them on
// demand the difference between the two.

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

void readFormulas(benchmark::State& state, bool decode) {
  text::setAnsiCodePage(65001);
  std::string path = corpusFile("biff8/deb-python3-drslib__CMIP5_archive_size_template.xls");
  if (path.empty()) {
    state.SkipWithError("the corpus file is missing (QVORN_CORPUS)");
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

void BM_ReadFormulaWorkbook(benchmark::State& state) { readFormulas(state, false); }
BENCHMARK(BM_ReadFormulaWorkbook)->Unit(benchmark::kMillisecond);

void BM_ReadAndDecodeFormulas(benchmark::State& state) { readFormulas(state, true); }
BENCHMARK(BM_ReadAndDecodeFormulas)->Unit(benchmark::kMillisecond);

}  // namespace
