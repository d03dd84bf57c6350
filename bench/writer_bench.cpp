// Writing BIFF8 files from the model: the "numbers" workbook (4 sheets of 50,000 rows by
// 10 columns of doubles, most of which need a NUMBER record) and the "strings" workbook
// (2 sheets of 50,000 by 10 distinct texts, so a large SST). Each case writes the whole
// file through BiffWriter, commit included, and reports the file's size, its write rate
// and peak_over_file: the most heap the write held at once beyond the model (this
// program counts every allocation) divided by the file's size.
//
// The files go to the temporary folder (TMPDIR): on a disk the figures include the
// commit's flush to the device.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_workbooks.h"
#include "biff/biff_writer.h"
#include "model/workbook.h"
#include "heap_counter.h"
#include "platform/text/codepage.h"

namespace {

using namespace qvorn;
using qvorn::bench::buildWorkbook;

CWorkbook& numbersWorkbook() {
  static CWorkbook* book = buildWorkbook(4, false);
  return *book;
}

CWorkbook& stringsWorkbook() {
  static CWorkbook* book = buildWorkbook(2, true);
  return *book;
}

std::filesystem::path benchFile(const char* name) {
  return std::filesystem::temp_directory_path() / ("qvorn-writer-bench-" + std::to_string(::getpid()) + "-" + name);
}

void writeWorkbook(benchmark::State& state, CWorkbook& book, const char* name) {
  std::filesystem::path file = benchFile(name);
  book.FileName = text::utf8ToAnsi(file.string());
  book.FileFormat = xlExcel2000;
  std::size_t peak = 0;
  for (auto _ : state) {
    peak = std::max(peak, bench::peakHeapOf([&] {
      if (!biff::BiffWriter(book).WriteWorkbook()) state.SkipWithError("the file cannot be created");
    }));
  }
  auto bytes = static_cast<std::size_t>(std::filesystem::file_size(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_over_file"] = static_cast<double>(peak) / static_cast<double>(bytes);
  std::filesystem::remove(file);
}

void BM_WriteNumbersWorkbook(benchmark::State& state) { writeWorkbook(state, numbersWorkbook(), "numbers.xls"); }
BENCHMARK(BM_WriteNumbersWorkbook)->Unit(benchmark::kMillisecond);

void BM_WriteStringsWorkbook(benchmark::State& state) { writeWorkbook(state, stringsWorkbook(), "strings.xls"); }
BENCHMARK(BM_WriteStringsWorkbook)->Unit(benchmark::kMillisecond);

}  // namespace
