// The .xlsx writer by stage, on the "numbers" workbook (4 sheets of 50,000 × 10 doubles,
// 2 million cells) and the "strings" one: rendering the sheets' rows as XML (no
// compression), deflating that text in blocks, and the whole package written to a file,
// for thread counts from 1 to the processors available. Rates are in bytes of XML.

#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <string>

#include "bench_workbooks.h"
#include "platform/cfb/file_handle.h"
#include "xlsx/part_stream.h"
#include "xlsx/sheet_rows.h"
#include "xlsx/worker_pool.h"
#include "xlsx/xlsx_writer.h"

namespace {

using namespace qvorn;

CWorkbook& numbers() {
  static CWorkbook* book = bench::buildWorkbook(4, false);
  return *book;
}
CWorkbook& strings() {
  static CWorkbook* book = bench::buildWorkbook(2, true);
  return *book;
}

void renderRows(benchmark::State& state, CWorkbook& book) {
  xlsx::WorkerPool pool(static_cast<unsigned>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < book.Worksheets.size(); ++i) {
      xlsx::renderSheetRows(
          book.Worksheets.at(i), book, pool, [&bytes](std::string&& text) { bytes += text.size(); });
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void deflateText(benchmark::State& state) {
  static const std::string text = [] {
    std::string all;
    xlsx::WorkerPool pool(1);
    xlsx::renderSheetRows(
        numbers().Worksheets.at(0), numbers(), pool, [&all](std::string&& text) { all += text; });
    return all;
  }();
  const std::size_t block = xlsx::PartStream::kBlockSize;
  for (auto _ : state) {
    for (std::size_t at = 0; at < text.size(); at += block) {
      std::string_view piece = std::string_view(text).substr(at, block);
      std::string_view dictionary = at == 0 ? std::string_view() : std::string_view(text).substr(at - 32768, 32768);
      benchmark::DoNotOptimize(xlsx::deflateBlock(piece, dictionary, at + block >= text.size(), static_cast<int>(state.range(0))));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void wholePackage(benchmark::State& state, CWorkbook& book) {
  xlsx::XlsxOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    int fd = memfd_create("qvorn-bench-xlsx", 0);
    cfb::FileHandle file(fd);
    xlsx::XlsxWriter(book, options).writeTo(file);
  }
}

void renderNumbers(benchmark::State& state) { renderRows(state, numbers()); }
void renderStrings(benchmark::State& state) { renderRows(state, strings()); }
void packageNumbers(benchmark::State& state) { wholePackage(state, numbers()); }
void packageStrings(benchmark::State& state) { wholePackage(state, strings()); }

void threadCounts(benchmark::internal::Benchmark* b) {
  unsigned all = xlsx::defaultThreadCount();
  for (unsigned n = 1; n < all; n *= 2) b->Arg(n);
  b->Arg(all);
}

BENCHMARK(renderNumbers)->Apply(threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(renderStrings)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(deflateText)->Arg(1)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(packageNumbers)->Apply(threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(packageStrings)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
