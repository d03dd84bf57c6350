#include "fuzz_entries.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "biff/continued_string_reader.h"
#include "biff/xls_storage.h"
#include "control/qvorn_ctrl.h"
#include "platform/cfb/compound_file.h"
#include "platform/cfb/compound_writer.h"
#include "package_reader.h"
#include "xlsx/xlsx_writer.h"

namespace qvorn::testing {

namespace {

// The bytes as a file in memory, named by a path the file functions can open.
class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("qvorn-fuzz", 0)) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < size) {
      ssize_t n = ::write(fd_, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// Keeps the walk below from being optimised away.
volatile std::size_t textBytesSeen = 0;

void readWorkbook(const std::string& path, CQvornCtrl& control) {
  control.Read(automation::Variant::bstr(std::u16string(path.begin(), path.end())));
  // Walk what was read, as the writers would.
  for (std::size_t i = 0; i < control.workbook.Worksheets.size(); ++i) {
    model::CWorksheet& sheet = control.workbook.Worksheets.at(i);
    sheet.CalcDimensions();
    sheet.Cells.store.forEachCell([&](const model::CellView& cell) {
      if (cell.type() == model::xlCellTypeString) {
        textBytesSeen = textBytesSeen + control.workbook.strings().textAt(static_cast<std::int64_t>(cell.valueBits())).size();
      }
    });
  }
}

void readWorkbook(const std::string& path) {
  CQvornCtrl control;
  readWorkbook(path, control);
}

// The workbook stream `data` in a sound compound document, read into `control`.
void readStream(const std::uint8_t* data, std::size_t size, CQvornCtrl& control) {
  char dir[] = "/dev/shm/qvorn-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr) return;
  std::string path = std::string(dir) + "/book.xls";
  {
    cfb::Status status = cfb::Status::Ok;
    auto writer = cfb::CompoundWriter::create(path, status);
    if (writer) {
      if (cfb::StreamWriter* stream = writer->createStream(u"Workbook", status)) stream->write(data, size);
      writer->commit();
    }
  }
  readWorkbook(path, control);
  ::unlink(path.c_str());
  ::rmdir(dir);
}

[[noreturn]] void packageFault(const std::string& what) {
  std::fprintf(stderr, "write_xlsx: %s\n", what.c_str());
  std::abort();
}

}  // namespace

void fuzzCompoundFile(const std::uint8_t* data, std::size_t size) {
  MemoryFile file(data, size);
  cfb::Status status = cfb::Status::Ok;
  auto document = cfb::CompoundFile::open(file.path(), status);
  if (!document) return;
  std::vector<std::uint8_t> buffer(4096);
  for (const cfb::DirectoryEntry& entry : document->rootElements()) {
    auto stream = document->openStream(entry, status);
    if (!stream) continue;
    cfb::StreamReader clone = stream->clone();
    while (stream->read(buffer.data(), buffer.size()) > 0) {
    }
    clone.seek(static_cast<std::int64_t>(size / 2), cfb::SeekOrigin::Begin);
    clone.read(buffer.data(), buffer.size());
  }
}


void fuzzReadCompound(const std::uint8_t* data, std::size_t size) {
  // The input is the workbook stream; the document around it is sound.
  CQvornCtrl control;
  readStream(data, size, control);
}

void fuzzWriteXlsx(const std::uint8_t* data, std::size_t size) {
  CQvornCtrl control;
  readStream(data, size, control);
  int fd = memfd_create("qvorn-fuzz-xlsx", 0);
  if (fd < 0) return;
  cfb::FileHandle file(fd);
  try {
    xlsx::XlsxOptions options;
    options.threads = 2;
    xlsx::XlsxWriter(control.workbook, options).writeTo(file);
  } catch (const AutomationError&) {
    return;  // the workbook does not fit the format (a sheet name, a text): refused cleanly
  } catch (const std::bad_alloc&) {
    return;  // the fuzzer's memory limit
  }
  std::string bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
  if (file.readAt(0, bytes.data(), bytes.size()) != bytes.size()) packageFault("cannot read the package back");
  std::string problem;
  std::optional<PackageContents> package = readPackage(bytes, problem);
  if (!package) packageFault(problem);
  for (const auto& [name, text] : package->parts) {
    if (!wellFormedXml(text, problem)) packageFault(name + ": " + problem);
  }
}

void fuzzReadPlain(const std::uint8_t* data, std::size_t size) {
  MemoryFile file(data, size);
  readWorkbook(file.path());
}

void fuzzContinuedStrings(const std::uint8_t* data, std::size_t size) {
  // A BIFF8 BOF makes the bytes a workbook stream; the records after it are read the
  // way the shared strings are.
  static const std::uint8_t kBof[] = {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  std::vector<std::uint8_t> bytes(kBof, kBof + sizeof kBof);
  bytes.insert(bytes.end(), data, data + size);
  MemoryFile file(bytes.data(), bytes.size());
  biff::XlsStorage storage;
  if (storage.Open(file.path()) == biff::xlExcelUnknown) return;
  storage.Seek(sizeof kBof, 0);
  for (int record = 0; record < 64; ++record) {
    biff::ContinuedStringReader reader(storage);
    if (!reader.enterRecord()) return;
    std::uint8_t counts[8];
    if (!reader.read(counts, sizeof counts)) return;
    for (int i = 0; i < 4096; ++i) {
      if (!reader.readString()) break;
    }
    reader.skipToRecordEnd();
  }
}

FuzzEntry fuzzEntry(std::string_view target) {
  if (target == "compound_file") return fuzzCompoundFile;
  if (target == "read_compound") return fuzzReadCompound;
  if (target == "read_plain") return fuzzReadPlain;
  if (target == "continued_strings") return fuzzContinuedStrings;
  if (target == "write_xlsx") return fuzzWriteXlsx;
  return nullptr;
}

}  // namespace qvorn::testing
