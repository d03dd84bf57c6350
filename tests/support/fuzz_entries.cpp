#include "fuzz_entries.h"
#include "package_fuzz_entries.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "biff/continued_string_reader.h"
#include "biff/encrypted_records.h"
#include "biff/file_pass.h"
#include "biff/record_cipher.h"
#include "biff/shared_string_threads.h"
#include "biff/xls_storage.h"
#include "cached_cells_text.h"
#include "control/qvorn_ctrl.h"
#include "formula/cell_formula.h"
#include "formula/formula_compiler.h"
#include "formula/token_decoder.h"
#include "model/drawing_layer.h"
#include "model/worksheet_selection.h"
#include "platform/cfb/compound_file.h"
#include "platform/cfb/compound_writer.h"
#include "platform/cfb/little_endian.h"
#include "platform/text/codepage.h"
#include "platform/text/utf8.h"
#include "package_reader.h"
#include "read_digest.h"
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

// A new folder for one input's scratch files, below TMPDIR (else /tmp), so that a run
// stopped at a finding leaves its files where the caller chose; empty when none can be
// made.
std::string makeScratchFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  pattern += "/qvorn-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// The workbook stream `data` in a sound compound document, for `use` to read by its name.
template <class Use>
void withStreamFile(const std::uint8_t* data, std::size_t size, Use use) {
  const std::string dir = makeScratchFolder();
  if (dir.empty()) return;
  std::string path = dir + "/book.xls";
  {
    cfb::Status status = cfb::Status::Ok;
    auto writer = cfb::CompoundWriter::create(path, status);
    if (writer) {
      if (cfb::StreamWriter* stream = writer->createStream(u"Workbook", status)) stream->write(data, size);
      writer->commit();
    }
  }
  use(path);
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
}

void readStream(const std::uint8_t* data, std::size_t size, CQvornCtrl& control) {
  withStreamFile(data, size, [&](const std::string& path) { readWorkbook(path, control); });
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

void fuzzReadSheetThreads(const std::uint8_t* data, std::size_t size) {
  CQvornCtrl one;
  one.readThreads = 1;
  readStream(data, size, one);
  CQvornCtrl three;
  three.readThreads = 3;
  readStream(data, size, three);
  if (readDigest(one) != readDigest(three)) {
    std::fprintf(stderr, "read_sheet_threads: three threads read another workbook than one\n");
    std::abort();
  }
  // The records of one sheet only (an on-demand load), and of none: bounded and clean
  // whatever the stream holds. (Not compared with the whole read: records a damaged
  // file puts in another sheet, say a CODEPAGE or an SST, count there only.)
  for (std::uint32_t sheet : {0u, 1u, 0xFFFFu}) {
    CQvornCtrl some;
    some.readOnlySheets = std::vector<std::uint32_t>{sheet};
    readStream(data, size, some);
  }
}

void fuzzReadEncrypted(const std::uint8_t* data, std::size_t size) {
  auto lengthAt = [&](std::size_t at) { return static_cast<std::size_t>(data[at + 2] | (data[at + 3] << 8)); };
  if (size < 4) return;
  std::size_t second = 4 + lengthAt(0);
  if (second + 4 <= size && data[second] == 0x2F && data[second + 1] == 0x00) {
    CQvornCtrl control;
    control.setPassword(u"password");
    readStream(data, size, control);
    return;
  }
  std::optional<biff::NewEncryption> encryption = biff::newCryptoApiEncryption(u"password");
  if (!encryption) return;
  std::size_t first = std::min(size, second);
  std::vector<std::uint8_t> stream(data, data + first);
  std::uint8_t header[4] = {0x2F, 0x00, static_cast<std::uint8_t>(encryption->filePassBody.size()),
                            static_cast<std::uint8_t>(encryption->filePassBody.size() >> 8)};
  stream.insert(stream.end(), header, header + 4);
  stream.insert(stream.end(), encryption->filePassBody.begin(), encryption->filePassBody.end());
  std::size_t encrypted = stream.size();
  stream.insert(stream.end(), data + first, data + size);
  std::span<std::uint8_t> rest(stream.data() + encrypted, stream.size() - encrypted);
  biff::transformRecords(*encryption->cipher, biff::CipherDirection::Encrypt, encrypted, rest, true);
  CQvornCtrl control;
  control.setPassword(u"password");
  readStream(stream.data(), stream.size(), control);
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
    if (name.rfind("xl/media/", 0) == 0) continue;  // images
    if (!wellFormedXml(text, problem)) packageFault(name + ": " + problem);
  }
}

// The package written from `control` (its streamed cells when it has them) into a file
// in memory; empty when the workbook does not fit the format or its streamed cells were
// not those counted.
std::string packageOf(CQvornCtrl& control) {
  int fd = memfd_create("qvorn-fuzz-xlsx", 0);
  if (fd < 0) return {};
  cfb::FileHandle file(fd);
  try {
    xlsx::XlsxOptions options;
    options.threads = 2;
    xlsx::XlsxWriter(control.workbook, options, control.streamedCells()).writeTo(file);
  } catch (const AutomationError&) {
    return {};
  } catch (const model::StreamedCellsChanged&) {
    return {};  // a record the reader passed over reads as a cell: WriteXLSX reads the file whole
  }
  std::string bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
  if (file.readAt(0, bytes.data(), bytes.size()) != bytes.size()) packageFault("cannot read the package back");
  return bytes;
}

void fuzzWriteXlsxStreamed(const std::uint8_t* data, std::size_t size) {
  withStreamFile(data, size, [](const std::string& path) {
    automation::Variant name = automation::Variant::bstr(std::u16string(path.begin(), path.end()));
    std::string streamed, whole;
    try {
      CQvornCtrl control;
      control.streamCellsOnRead = true;
      if (!control.Read(name).ok()) return;
      streamed = packageOf(control);
      CQvornCtrl model;
      model.Read(name);
      whole = packageOf(model);
    } catch (const std::bad_alloc&) {
      return;  // the fuzzer's memory limit
    }
    if (!streamed.empty() && streamed != whole) packageFault("streamed, the package is not the one the model gives");
  });
}

// Writes the control's workbook as BIFF8 into a scratch folder and, when it was written
// (a clean refusal is no fault), gives `target`'s check the file read back; a file that
// does not read back is a fault.
template <typename Check>
void checkBiffCopy(CQvornCtrl& control, const char* target, Check check) {
  const std::string dir = makeScratchFolder();
  if (dir.empty()) return;
  std::string path = dir + "/written.xls";
  automation::Variant name = automation::Variant::bstr(std::u16string(path.begin(), path.end()));
  bool written = false;
  try {
    written = control.Write(name);
  } catch (const AutomationError&) {
    written = false;  // refused cleanly
  } catch (const std::bad_alloc&) {
    written = false;  // the fuzzer's memory limit
  }
  if (written) {
    CQvornCtrl again;
    if (!again.Read(name).ok()) {
      std::fprintf(stderr, "%s: the written file does not read back\n", target);
      std::abort();
    }
    check(again);
  }
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
}

void fuzzWriteBiff(const std::uint8_t* data, std::size_t size) {
  CQvornCtrl control;
  readStream(data, size, control);
  // Whatever was read, formulas and link tables included, must make a file that reads.
  checkBiffCopy(control, "write_biff", [](CQvornCtrl&) {});
}

void fuzzReadPlain(const std::uint8_t* data, std::size_t size) {
  MemoryFile file(data, size);
  readWorkbook(file.path());
}

namespace {

constexpr std::uint8_t kBiff8Bof[] = {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

std::vector<std::uint8_t> afterBiff8Bof(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(kBiff8Bof, kBiff8Bof + sizeof kBiff8Bof);
  bytes.insert(bytes.end(), data, data + size);
  return bytes;
}

void appendRecord(std::vector<std::uint8_t>& out, std::uint16_t id, const std::vector<std::uint8_t>& body) {
  std::size_t length = std::min<std::size_t>(body.size(), 0xFFFF);
  out.insert(out.end(), {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                         static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)});
  out.insert(out.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(length));
}

// The top-level drawing objects a writer writes, charts aside (a chart object stays only
// while its chart is read). The sheets themselves are the other targets' concern.
std::size_t writtenDrawingObjects(const CWorkbook& book) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < book.Worksheets.size(); ++i) {
    const model::CWorksheet& sheet = book.Worksheets.at(i);
    for (const model::CDrawingObject& o : sheet.Drawing.objects) {
      if (o.kind != model::DrawingKind::Chart && model::isWritableDrawingObject(book, sheet, o)) ++n;
    }
  }
  return n;
}

}  // namespace

void fuzzDrawingRecords(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  // The input: a 16-bit length, the drawing group's bytes, then a sheet's records.
  std::size_t group = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  std::vector<std::uint8_t> stream(kBiff8Bof, kBiff8Bof + sizeof kBiff8Bof);
  const std::size_t most = 8224;
  for (std::size_t at = 0; at < group; at += most) {
    std::vector<std::uint8_t> piece(data + 2 + at, data + 2 + std::min(group, at + most));
    appendRecord(stream, at == 0 ? 0x00EB : 0x003C, piece);
  }
  appendRecord(stream, 0x0085, {0, 0, 0, 0, 0, 0, 1, 0, 'S'});
  appendRecord(stream, 0x000A, {});
  std::vector<std::uint8_t> sheetBof(kBiff8Bof + 4, kBiff8Bof + sizeof kBiff8Bof);
  sheetBof[2] = 0x10;
  appendRecord(stream, 0x0809, sheetBof);
  stream.insert(stream.end(), data + 2 + group, data + size);
  appendRecord(stream, 0x000A, {});
  CQvornCtrl control;
  control.readThreads = 1;
  readStream(stream.data(), stream.size(), control);
  // The drawing written as BIFF8 must read back with as many objects.
  std::size_t before = writtenDrawingObjects(control.workbook);
  checkBiffCopy(control, "drawing_records", [&](CQvornCtrl& again) {
    if (writtenDrawingObjects(again.workbook) != before) {
      std::fprintf(stderr, "drawing_records: the BIFF8 copy reads back another number of drawing objects\n");
      std::abort();
    }
  });
}

namespace {

// The cache of each external book by its file and sheets; `cut` is set when a text is
// longer than the writer keeps of it in one record.
std::map<std::string, std::string> externalCaches(const CWorkbook& book, bool* cut = nullptr) {
  std::map<std::string, std::string> out;
  for (const model::ExternalBook& b : book.formulaLinks->books) {
    if (b.kind != model::ExternalBook::Kind::External) continue;
    std::string key = b.fileName;
    for (const std::string& sheet : b.sheets) key += "|" + sheet;
    out[key] += cacheText(b) + "/";
    for (const model::CachedSheet& sheet : b.cache) {
      for (const model::CachedCell& cell : sheet.cells) {
        if (cut && text::ansiToUtf16(cell.text).size() > 4000) *cut = true;
      }
    }
  }
  return out;
}

}  // namespace

void fuzzExternalCache(const std::uint8_t* data, std::size_t size) {
  // Globals with one sheet and an external SUPBOOK of three sheets; the bytes are the
  // records after it, then the globals end and the sheet follows.
  const std::vector<std::uint8_t> bof = {0x00, 0x06, 0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x06, 0, 0, 0};
  std::vector<std::uint8_t> stream;
  appendRecord(stream, 0x0809, bof);
  std::size_t offsetAt = stream.size() + 4;
  appendRecord(stream, 0x0085, {0, 0, 0, 0, 0, 0, 1, 0, 'S'});
  appendRecord(stream, 0x01AE, {3, 0, 9, 0, 0, 'O', 't', 'h', 'e', 'r', '.', 'x', 'l', 's', 1, 0, 0, 'A', 1, 0, 0,
                                'B', 1, 0, 0, 'C'});
  stream.insert(stream.end(), data, data + size);
  appendRecord(stream, 0x000A, {});
  std::size_t sheetAt = stream.size();
  for (int i = 0; i < 4; ++i) stream[offsetAt + i] = static_cast<std::uint8_t>(sheetAt >> (8 * i));
  std::vector<std::uint8_t> sheetBof = bof;
  sheetBof[2] = 0x10;
  appendRecord(stream, 0x0809, sheetBof);
  appendRecord(stream, 0x000A, {});

  CQvornCtrl control;
  readStream(stream.data(), stream.size(), control);
  bool cut = false;
  std::map<std::string, std::string> before = externalCaches(control.workbook, &cut);
  // A workbook that says not to save its links' values is written without them.
  const bool savesValues = control.workbook.SaveLinkValues != 0;
  // Each book written (tables made anew from the formulas' texts have none) comes back
  // with its cache as read, but for texts cut to one record.
  checkBiffCopy(control, "external_cache", [&](CQvornCtrl& again) {
    for (const model::ExternalBook& b : again.workbook.formulaLinks->books) {
      if (!savesValues && !b.cache.empty()) {
        std::fprintf(stderr, "external_cache: values written that the workbook says not to save\n");
        std::abort();
      }
    }
    if (!savesValues) return;
    for (const auto& [book, cache] : externalCaches(again.workbook)) {
      auto found = before.find(book);
      if (found == before.end() || (!cut && found->second != cache)) {
        std::fprintf(stderr, "external_cache: the cache read back differs\n");
        std::abort();
      }
    }
  });
}

void fuzzContinuedStrings(const std::uint8_t* data, std::size_t size) {
  // A BIFF8 BOF makes the bytes a workbook stream; the records after it are read the
  // way the shared strings are.
  std::vector<std::uint8_t> bytes = afterBiff8Bof(data, size);
  MemoryFile file(bytes.data(), bytes.size());
  biff::XlsStorage storage;
  if (storage.Open(file.path()) == biff::xlExcelUnknown) return;
  storage.Seek(sizeof kBiff8Bof, 0);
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

void fuzzChartSubstream(const std::uint8_t* data, std::size_t size) {
  // A workbook of one chart sheet: the bytes are its chart substream's records after its BOF.
  const std::vector<std::uint8_t> bof = {0x00, 0x06, 0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x06, 0, 0, 0};
  std::vector<std::uint8_t> stream;
  appendRecord(stream, 0x0809, bof);
  std::size_t offsetAt = stream.size() + 4;
  appendRecord(stream, 0x0085, {0, 0, 0, 0, 0, 2, 1, 0, 'C'});
  appendRecord(stream, 0x000A, {});
  std::size_t sheetAt = stream.size();
  for (int i = 0; i < 4; ++i) stream[offsetAt + i] = static_cast<std::uint8_t>(sheetAt >> (8 * i));
  std::vector<std::uint8_t> chartBof = bof;
  chartBof[2] = 0x20;
  appendRecord(stream, 0x0809, chartBof);
  stream.insert(stream.end(), data, data + size);
  appendRecord(stream, 0x000A, {});

  CQvornCtrl control;
  readStream(stream.data(), stream.size(), control);
  if (control.workbook.Worksheets.size() != 1) return;
  const model::CWorksheet& sheet = control.workbook.Worksheets.at(0);
  if (sheet.Charts.size() != 1) {
    std::fprintf(stderr, "chart_substream: the chart sheet has %zu charts\n", sheet.Charts.size());
    std::abort();
  }
  // What the model holds of the chart reads back from the BIFF8 copy.
  auto described = [](model::CChart chart) {
    chart.records.clear();
    chart.extras &= ~std::uint32_t{model::kChartShapes};
    return chart;
  };
  model::CChart before = described(sheet.Charts.front());
  checkBiffCopy(control, "chart_substream", [&](CQvornCtrl& again) {
    const auto& sheets = again.workbook.Worksheets;
    if (sheets.size() != 1 || sheets.at(0).Charts.size() != 1 || !(described(sheets.at(0).Charts.front()) == before)) {
      std::fprintf(stderr, "chart_substream: the copy's chart differs\n");
      std::abort();
    }
  });
  const std::string dir = makeScratchFolder();
  if (dir.empty()) return;
  std::string path = dir + "/written.xlsx";
  try {
    control.WriteXLSX(automation::Variant::bstr(std::u16string(path.begin(), path.end())));
  } catch (const AutomationError&) {
  } catch (const std::bad_alloc&) {
  }
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
}

void fuzzSharedStringThreads(const std::uint8_t* data, std::size_t size) {
  // The records after a BIFF8 BOF, the first taken as an SST: decoded on one thread and
  // in chunks on three, the strings and where the stream is left must be the same.
  std::vector<std::uint8_t> bytes = afterBiff8Bof(data, size);
  MemoryFile file(bytes.data(), bytes.size());
  struct Decoded {
    std::vector<std::string> texts;
    std::uint64_t end = 0;
  };
  auto decode = [&](unsigned threads) -> std::optional<Decoded> {
    biff::XlsStorage storage;
    if (storage.Open(file.path()) == biff::xlExcelUnknown) return std::nullopt;
    storage.Seek(sizeof kBiff8Bof, 0);
    biff::ContinuedStringReader reader(storage);
    std::uint8_t counts[8];
    if (!reader.enterRecord() || !reader.read(counts, sizeof counts)) return std::nullopt;
    SharedStringTable table;
    biff::readSharedStrings(storage, reader, cfb::load32(counts + 4), biff::SharedStringThreads{threads, 0}, table);
    Decoded d;
    for (std::uint32_t i = 0; i < table.size(); ++i) d.texts.emplace_back(table.textAt(i));
    d.end = storage.Tell();
    return d;
  };
  std::optional<Decoded> one = decode(1);
  std::optional<Decoded> chunked = decode(3);
  if (one.has_value() != chunked.has_value()) std::abort();
  if (one && (one->texts != chunked->texts || one->end != chunked->end)) std::abort();
}

void fuzzTextConversion(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  static const std::uint32_t kPages[] = {65001, 437,  850,  874,  932,  936,  949,  950,  1250, 1251,
                                         1252,  1253, 1254, 1255, 1256, 1257, 1258, 10000};
  std::uint32_t page = kPages[data[0] % std::size(kPages)];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto check = [](bool holds) {
    if (!holds) std::abort();
  };
  // The bytes as text of the page, to UTF-16 and on to UTF-8, and back into the page.
  std::u16string units = text::codePageToUtf16(bytes, page);
  check(text::isValidUtf8(text::utf16ToUtf8(units)));
  text::utf16ToCodePage(units, page);
  // The bytes as host UTF-8 taken into a UTF-8 model: made well-formed, and left as
  // they are when they already were.
  std::string model;
  text::appendValidUtf8(bytes, model);
  check(text::isValidUtf8(model));
  check(model == text::utf16ToUtf8(text::utf8ToUtf16(bytes)));
  check(!text::isValidUtf8(bytes) || model == bytes);
  // The bytes as UTF-16 code units, lone surrogates and all.
  std::u16string raw(bytes.size() / 2, u'\0');
  if (!raw.empty()) std::memcpy(raw.data(), bytes.data(), raw.size() * 2);
  std::string fromRaw = text::utf16ToUtf8(raw);
  check(text::isValidUtf8(fromRaw));
  check(text::utf16ToUtf8(text::utf8ToUtf16(fromRaw)) == fromRaw);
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

void fuzzFormulaCells(const std::uint8_t* data, std::size_t size) {
  text::setAnsiCodePage(65001);
  CQvornCtrl control;
  readStream(data, size, control);
  const CWorkbook& book = control.workbook;
  // A formula cell gives a formula or the marker; any other cell gives nothing.
  auto check = [](const std::string& text, bool formula) {
    bool ok = formula ? text.starts_with("=") || formula::isUndecoded(text) : text.empty();
    if (!ok || !text::isValidUtf8(text)) __builtin_trap();
    textBytesSeen = textBytesSeen + text.size();
  };
  for (std::size_t i = 0; i < book.Worksheets.size(); ++i) {
    const model::CWorksheet& sheet = book.Worksheets.at(i);
    sheet.Cells.store.forEachCell([&](const model::CellView& cell) {
      for (auto style : {formula::ReferenceStyle::A1, formula::ReferenceStyle::R1C1}) {
        check(formula::cellFormula(book, sheet, cell.row(), cell.col(), style), cell.hasFormula());
      }
      model::FormulaRange range;
      formula::formulaShape(sheet.Cells.store, cell.row(), cell.col(), &range);
    });
  }
  if (!book.formulaLinks) return;
  for (std::size_t i = 0; i < book.formulaLinks->names.size(); ++i) {
    for (auto style : {formula::ReferenceStyle::A1, formula::ReferenceStyle::R1C1}) {
      check(formula::nameFormula(book, i, style), true);
    }
  }
}

namespace {

// Workbook tables for the compiler: sheets, names (one sheet's own), another book with a
// name, an add-in; the texts then reach every kind of reference and name.
model::FormulaLinks compilerLinks() {
  model::FormulaLinks l;
  l.sheetNames = {"Sheet1", "Other sheet", "3"};
  l.names.resize(3);
  l.names[0].name = "Rate";
  l.names[1].name = "_xlfn.IFERROR";
  l.names[1].function = true;
  l.names[2].name = "Local";
  l.names[2].sheet = 2;
  model::ExternalBook self, other, addIn;
  self.kind = model::ExternalBook::Kind::Self;
  other.kind = model::ExternalBook::Kind::External;
  other.fileName = "\x01\x01" "C\x03dir\x03" "Book.xls";
  other.sheets = {"Data"};
  other.names = {"Total"};
  addIn.kind = model::ExternalBook::Kind::AddIn;
  addIn.names = {"EOMONTH"};
  l.books = {self, other, addIn};
  l.sheetSpans = {{0, 0, 0}, {1, 0, 0}, {2, -2, -2}};
  return l;
}

// Compiled, decoded, compiled again: the second text is the first.
void compileTwice(std::string_view input, formula::CompileContext& context, model::FormulaLinks* links) {
  std::size_t spans = links ? links->sheetSpans.size() : 0;
  std::size_t books = links ? links->books.size() : 0;
  formula::CompileResult first = formula::compileFormula(input, context);
  if (!first.ok()) {
    if (!first.tokens.empty() || first.errorAt > input.size()) __builtin_trap();
    // A text that fails adds nothing to the tables.
    if (links && (links->sheetSpans.size() != spans || links->books.size() != books)) __builtin_trap();
    return;
  }
  if (first.expression > first.tokens.size()) __builtin_trap();
  formula::DecodeContext decode;
  decode.links = links;
  decode.row = context.row;
  decode.col = context.col;
  std::span<const std::uint8_t> bytes(first.tokens);
  std::string text = formula::decodeFormula(bytes.first(first.expression), bytes.subspan(first.expression), decode);
  if (formula::isUndecoded(text)) __builtin_trap();
  formula::CompileResult second = formula::compileFormula(text, context);
  if (!second.ok()) __builtin_trap();
  std::span<const std::uint8_t> again(second.tokens);
  // The same tokens, but for what the text cannot tell apart: the relative marks of the
  // sheet-wide side of whole rows and columns ("A1:IV1" and "1:1").
  if (second.tokens != first.tokens &&
      formula::decodeFormula(again.first(second.expression), again.subspan(second.expression), decode) != text) {
    __builtin_trap();
  }
}

}  // namespace

void fuzzFormulaText(const std::uint8_t* data, std::size_t size) {
  text::setAnsiCodePage(65001);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // A first byte 0x01 to 0x03: the text is compiled in workbook tables (0x02: in the
  // shared-formula form), at the cell of the next three bytes (row, column).
  if (size >= 4 && data[0] >= 0x01 && data[0] <= 0x03) {
    model::FormulaLinks links = compilerLinks();
    formula::CompileContext context;
    context.links = &links;
    context.relative = data[0] == 0x02;
    context.row = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
    context.col = data[3];
    context.sheet = data[0] == 0x03 ? 1 : -1;
    compileTwice(input.substr(4), context, &links);
    return;
  }
  formula::CompileContext context;
  // A first byte 0x04: a macro sheet's formula, where commands' names call commands.
  if (size >= 1 && data[0] == 0x04) {
    context.macroSheet = true;
    input.remove_prefix(1);
  }
  compileTwice(input, context, nullptr);
}

void fuzzSelectionText(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto ranges = model::parseSelectionText(input);
  if (!ranges) return;
  for (const model::CSelectionRange& r : *ranges) {
    bool inGrid = r.FirstRow >= 0 && r.FirstRow <= r.LastRow && r.LastRow <= 65535 && r.FirstColumn >= 0 &&
                  r.FirstColumn <= r.LastColumn && r.LastColumn <= 255;
    if (!inGrid) __builtin_trap();
  }
  auto again = model::parseSelectionText(model::selectionText(*ranges));
  if (!again || *again != *ranges) __builtin_trap();
}

FuzzEntry fuzzEntry(std::string_view target) {
  if (target == "compound_file") return fuzzCompoundFile;
  if (target == "read_compound") return fuzzReadCompound;
  if (target == "read_plain") return fuzzReadPlain;
  if (target == "drawing_records") return fuzzDrawingRecords;
  if (target == "chart_substream") return fuzzChartSubstream;
  if (target == "read_sheet_threads") return fuzzReadSheetThreads;
  if (target == "continued_strings") return fuzzContinuedStrings;
  if (target == "shared_string_threads") return fuzzSharedStringThreads;
  if (target == "external_cache") return fuzzExternalCache;
  if (target == "read_encrypted") return fuzzReadEncrypted;
  if (target == "text_conversion") return fuzzTextConversion;
  if (target == "write_xlsx") return fuzzWriteXlsx;
  if (target == "write_xlsx_streamed") return fuzzWriteXlsxStreamed;
  if (target == "write_biff") return fuzzWriteBiff;
  if (target == "formula_tokens") return fuzzFormulaTokens;
  if (target == "formula_cells") return fuzzFormulaCells;
  if (target == "formula_text") return fuzzFormulaText;
  if (target == "selection_text") return fuzzSelectionText;
  if (target == "zip_archive") return fuzzZipArchive;
  if (target == "read_xlsx") return fuzzReadXlsx;
  if (target == "xlsx_part") return fuzzXlsxPart;
  if (target == "encrypted_package") return fuzzEncryptedPackage;
  return nullptr;
}

}  // namespace qvorn::testing
