// Reading BIFF8 files into the model: the "numbers" and "strings" workbooks, written once
// to the temporary folder (TMPDIR) by BiffWriter and then read by BiffReader into a fresh
// workbook on every iteration. Reports the read rate of the file's bytes and the model's
// cell count, so that a change in the record loop or in the cell store shows here before
// it shows in the whole-process comparison. The "numbers" workbook encrypted with RC4
// CryptoAPI is read too: decrypting should cost at most half again the plain read.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench_workbooks.h"
#include "biff/biff_reader.h"
#include "biff/biff_writer.h"
#include "model/workbook.h"
#include "platform/text/codepage.h"

namespace {

using namespace qvorn;

// Writes the workbook once and removes the file when the program ends.
class BenchFile {
 public:
  BenchFile(const char* name, int sheets, bool strings, const char16_t* password = nullptr)
      : password_(password),
        path_(std::filesystem::temp_directory_path() /
              ("qvorn-reader-bench-" + std::to_string(::getpid()) + "-" + name)) {
    std::unique_ptr<CWorkbook> book(bench::buildWorkbook(sheets, strings));
    book->FileName = text::utf8ToAnsi(path_.string());
    book->FileFormat = xlExcel2000;
    biff::BiffWriter writer(*book);
    if (password_ != nullptr) writer.encryptWith(crypto::SecretText(password_));
    written_ = writer.WriteWorkbook();
  }
  ~BenchFile() { std::filesystem::remove(path_); }
  bool written() const { return written_; }
  std::string ansiName() const { return text::utf8ToAnsi(path_.string()); }
  std::size_t bytes() const { return static_cast<std::size_t>(std::filesystem::file_size(path_)); }
  biff::ReadOptions options() const {
    biff::ReadOptions options;
    if (password_ != nullptr) options.password = crypto::SecretText(password_);
    return options;
  }

 private:
  const char16_t* password_;
  std::filesystem::path path_;
  bool written_ = false;
};

void readWorkbook(benchmark::State& state, const BenchFile& file) {
  if (!file.written()) {
    state.SkipWithError("the file cannot be written");
    return;
  }
  std::size_t cells = 0;
  for (auto _ : state) {
    CWorkbook book;
    book.FileName = file.ansiName();
    if (!biff::BiffReader(book, file.options()).Run().ok()) state.SkipWithError("the file cannot be read");
    cells = 0;
    for (std::size_t i = 0; i < book.Worksheets.size(); ++i) cells += book.Worksheets.at(i).Cells.store.cellCount();
    benchmark::DoNotOptimize(cells);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes()));
  state.counters["file_MB"] = static_cast<double>(file.bytes()) / 1e6;
  state.counters["cells"] = static_cast<double>(cells);
}

void BM_ReadNumbersWorkbook(benchmark::State& state) {
  static const BenchFile file("numbers.xls", 4, false);
  readWorkbook(state, file);
}
BENCHMARK(BM_ReadNumbersWorkbook)->Unit(benchmark::kMillisecond);

void BM_ReadEncryptedNumbersWorkbook(benchmark::State& state) {
  static const BenchFile file("numbers-rc4.xls", 4, false, u"bench password");
  readWorkbook(state, file);
}
BENCHMARK(BM_ReadEncryptedNumbersWorkbook)->Unit(benchmark::kMillisecond);

void BM_ReadStringsWorkbook(benchmark::State& state) {
  static const BenchFile file("strings.xls", 2, true);
  readWorkbook(state, file);
}
BENCHMARK(BM_ReadStringsWorkbook)->Unit(benchmark::kMillisecond);

}  // namespace
