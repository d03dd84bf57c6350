// Workbook stream throughput through XlsStorage: reading a 100 MB stream from a compound
// file (in large reads, and record by record through RecordStream) and writing one
// (in large writes, and record by record), the commit included. Times are wall-clock.
//
// The files go to the temporary folder (TMPDIR): on a disk the write figures include
// the commit's flush to the device and the replacing of the previous file, so compare
// them with `dd if=/dev/zero of=FILE bs=1M count=100 conv=fsync`; on a tmpfs
// (TMPDIR=/dev/shm) they show the cost of the code itself. Compare the read figures
// with `cat FILE > /dev/null` on the file named in their label.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "biff/record_stream.h"
#include "biff/xls_storage.h"
#include "platform/text/codepage.h"

namespace {

using qvorn::biff::RecordStream;
using qvorn::biff::XlsStorage;

constexpr std::size_t kStreamSize = 100u << 20;
constexpr std::size_t kRecordBody = 96;  // a typical cell record is smaller, a string record larger

std::filesystem::path benchFolder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("qvorn-storage-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

std::string ansi(const std::filesystem::path& path) { return qvorn::text::utf8ToAnsi(path.string()); }

// Writes kStreamSize bytes of records of kRecordBody bytes; answers the bytes written.
std::size_t writeRecords(XlsStorage& storage) {
  RecordStream records(storage, qvorn::biff::kMaxRecordSizeBiff8);
  std::vector<std::uint8_t> body(kRecordBody, 0x5A);
  std::size_t written = 0;
  while (written + 4 + kRecordBody <= kStreamSize) {
    records.writeRecord(0x0203, body);
    written += 4 + kRecordBody;
  }
  return written;
}

const std::filesystem::path& readFixture() {
  static const std::filesystem::path path = [] {
    std::filesystem::path file = benchFolder() / "read.xls";
    XlsStorage storage;
    storage.Create(ansi(file), 7);
    writeRecords(storage);
    storage.Commit();
    return file;
  }();
  return path;
}

void BM_ReadStreamInLargeReads(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::size_t total = 0;
  for (auto _ : state) {
    XlsStorage storage;
    storage.Open(ansi(readFixture()));
    for (std::size_t got; (got = storage.Read(buffer.data(), buffer.size())) > 0;) total += got;
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
  state.SetLabel(readFixture().string());
}
BENCHMARK(BM_ReadStreamInLargeReads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadStreamRecordByRecord(benchmark::State& state) {
  std::size_t total = 0;
  for (auto _ : state) {
    XlsStorage storage;
    storage.Open(ansi(readFixture()));
    RecordStream records(storage, qvorn::biff::kMaxRecordSizeBiff8);
    while (records.readHeader()) {
      total += 4 + records.readBody();
      records.advanceHistory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
  state.SetLabel(readFixture().string());
}
BENCHMARK(BM_ReadStreamRecordByRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteStreamInLargeWrites(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(64 * 1024, 0x33);
  std::filesystem::path file = benchFolder() / "write.xls";
  for (auto _ : state) {
    XlsStorage storage;
    storage.Create(ansi(file), 7);
    for (std::size_t done = 0; done < kStreamSize; done += buffer.size()) storage.Write(buffer.data(), buffer.size());
    storage.Commit();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStreamSize));
}
BENCHMARK(BM_WriteStreamInLargeWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteStreamRecordByRecord(benchmark::State& state) {
  std::filesystem::path file = benchFolder() / "write.xls";
  std::size_t total = 0;
  for (auto _ : state) {
    XlsStorage storage;
    storage.Create(ansi(file), 7);
    total += writeRecords(storage);
    storage.Commit();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_WriteStreamRecordByRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
