#include "fuzz_entries.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "biff/continued_string_reader.h"
#include "biff/xls_storage.h"
#include "control/qvorn_ctrl.h"
#include "formula/token_decoder.h"
#include "platform/cfb/compound_file.h"
#include "platform/cfb/compound_writer.h"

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

void readWorkbook(const std::string& path) {
  CQvornCtrl control;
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
  readWorkbook(path);
  ::unlink(path.c_str());
  ::rmdir(dir);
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

void fuzzFormulaTokens(const std::uint8_t* data, std::size_t size) {
  // Byte 0: the version (low 3 bits) and the style (bit 3); byte 1, bit 0: with tables;
  // bytes 2-4: the cell's row and column; bytes 5-6: how many bytes are the expression.
  if (size < 7) return;
  static const int kVersions[] = {2, 3, 4, 5, 8, 8, 8, 5};
  static const model::FormulaLinks kLinks = [] {
    model::FormulaLinks l;
    l.sheetNames = {"Sheet1", "Other sheet", "3"};
    l.names.resize(3);
    l.names[0].name = "Rate";
    l.names[1].name = "_xlfn.IFERROR";
    l.names[2].name = "Print_Area";
    model::ExternalBook self, other, addIn;
    self.kind = model::ExternalBook::Kind::Self;
    self.names = {"Rate"};
    other.kind = model::ExternalBook::Kind::External;
    other.fileName = "\x01\x01" "C\x03dir\x03" "Book.xls";
    other.sheets = {"Data"};
    other.names = {"Total"};
    addIn.kind = model::ExternalBook::Kind::AddIn;
    addIn.names = {"EOMONTH"};
    l.books = {self, other, addIn};
    l.sheetSpans = {{0, 0, 0}, {0, 0, 2}, {1, 0, 0}, {2, -2, -2}, {0, -1, -1}, {7, 0, 0}, {1, 0, 5}};
    return l;
  }();
  formula::DecodeContext context;
  context.biffVersion = kVersions[data[0] & 7];
  context.style = data[0] & 8 ? formula::ReferenceStyle::R1C1 : formula::ReferenceStyle::A1;
  context.links = data[1] & 1 ? &kLinks : nullptr;
  context.row = static_cast<std::uint32_t>(data[2] | (data[3] << 8));
  context.col = data[4];
  std::size_t expression = std::min<std::size_t>(static_cast<std::size_t>(data[5] | (data[6] << 8)), size - 7);
  std::span<const std::uint8_t> rest(data + 7, size - 7);
  std::string text = formula::decodeFormula(rest.first(expression), rest.subspan(expression), context);
  // Every answer is a formula or the marker.
  if (!(text.starts_with("=") || formula::isUndecoded(text))) __builtin_trap();
}

FuzzEntry fuzzEntry(std::string_view target) {
  if (target == "compound_file") return fuzzCompoundFile;
  if (target == "read_compound") return fuzzReadCompound;
  if (target == "read_plain") return fuzzReadPlain;
  if (target == "continued_strings") return fuzzContinuedStrings;
  if (target == "formula_tokens") return fuzzFormulaTokens;
  return nullptr;
}

}  // namespace qvorn::testing
