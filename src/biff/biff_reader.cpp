#include "biff/biff_reader.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <thread>

#include "biff/cell_index.h"
#include "biff/cell_records.h"
#include "biff/file_pass.h"
#include "biff/reader_context.h"
#include "biff/sheet_threads.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kEof = 0x000A;

// Made on the heap: a table is 512 KiB, which the stack would keep.
const HandlerTable& handlers() {
  static const std::unique_ptr<HandlerTable> table = [] {
    auto made = std::make_unique<HandlerTable>();
    HandlerTable& t = *made;
    addSubstreamHandlers(t);
    addGlobalsHandlers(t);
    addCellHandlers(t);
    addTextCellHandlers(t);
    addFormulaHandlers(t);
    addFormattingHandlers(t);
    addSheetLayoutHandlers(t);
    addPrintHandlers(t);
    addHyperlinkHandlers(t);
    addCommentHandlers(t);
    addDrawingHandlers(t);
    addLinkHandlers(t);
    addProtectionHandlers(t);
    addAutoFilterHandlers(t);
    addDataValidationHandlers(t);
    addConditionalFormatHandlers(t);
    addPassedOverHandlers(t);
    return made;
  }();
  return *table;
}

// The handlers while the cells are indexed, made on first use (a table is 512 KiB).
const HandlerTable& indexingHandlers() {
  static const std::unique_ptr<HandlerTable> table = WorkbookCellIndex::indexingHandlers(handlers());
  return *table;
}

bool isBof(std::uint16_t id) { return id == 0x0009 || id == 0x0209 || id == 0x0409 || id == 0x0809; }

// Whether the records of the sheet being read are passed over (ReadOptions::onlySheets).
// Its BOF and EOF records are still handled, so the sheets begin and end exactly where a
// whole read has them; so are the globals' records, and a FILEPASS wherever it is.
class SheetSkipping {
 public:
  explicit SheetSkipping(const std::optional<std::vector<std::uint32_t>>& wanted) : wanted_(wanted) {}
  bool skips(const ReaderContext& context, std::uint16_t id) {
    if (!wanted_ || id == kEof || id == kFilePassRecord || isBof(id)) return false;
    if (context.currentSheet != decidedFor_) {
      decidedFor_ = context.currentSheet;
      skipping_ = context.currentSheet >= 0 &&
                  std::find(wanted_->begin(), wanted_->end(), static_cast<std::uint32_t>(context.currentSheet)) ==
                      wanted_->end();
    }
    return skipping_;
  }

 private:
  const std::optional<std::vector<std::uint32_t>>& wanted_;
  int decidedFor_ = -1;
  bool skipping_ = false;
};

// The EOF of the last announced sheet ends the read.
bool endsRead(const ReaderContext& context) {
  if (context.sheetNames.empty()) return true;
  int last = static_cast<int>(context.sheetNames.size()) - 1;
  int reached = context.fileFormat >= xlExcel50 ? context.substream : context.currentSheet;
  return reached >= last;
}

// The CODEPAGE record of the first substream, searched for before the reading starts:
// BIFF2 to BIFF4 files may hold fonts, formats and even cells before it. The stream is
// left where it was.
std::optional<std::uint16_t> findCodePage(XlsStorage& storage, RecordStream& stream) {
  std::uint64_t start = storage.Tell();
  std::optional<std::uint16_t> found;
  while (stream.readHeader()) {
    std::uint16_t id = stream.header().id;
    if (id == kEof || id == kFilePassRecord) break;
    if (id == kCodePageRecord) {
      if (stream.readBody() >= 2) found = cfb::load16(stream.body().data());
      break;
    }
    stream.skipBody();
  }
  storage.Seek(static_cast<std::int64_t>(start), 0);
  return found;
}

// After FILEPASS: the built-in password, then the caller's; the stream decrypted by the
// first that opens it.
ReadOutcome openEncrypted(XlsStorage& storage, std::span<const std::uint8_t> filePassBody, bool biff8,
                          const ReadOptions& options, CWorkbook& workbook, ReadResult& result) {
  if (workbook.FileFormat < xlExcel50) {
    // Their FILEPASS is not documented; guessing would read noise as cells.
    result.encryptionProblem = "the encryption of a BIFF2 to BIFF4 workbook";
    return ReadOutcome::UnsupportedEncryption;
  }
  FilePass filePass = parseFilePass(filePassBody, biff8);
  if (const auto* problem = std::get_if<FilePassProblem>(&filePass)) {
    result.encryptionProblem = problem->what;
    return problem->damaged ? ReadOutcome::DamagedEncryption : ReadOutcome::UnsupportedEncryption;
  }
  std::unique_ptr<RecordCipher> cipher;
  bool byDefault = false;
  if (!options.defaultPassword.empty()) {
    cipher = unlock(filePass, options.defaultPassword.view());
    byDefault = cipher != nullptr;
  }
  if (!cipher && options.password) cipher = unlock(filePass, options.password->view());
  if (!cipher) return options.password ? ReadOutcome::WrongPassword : ReadOutcome::PasswordRequired;
  if (!storage.decryptFrom(storage.Tell(), *cipher)) {
    result.openFailure = OpenFailure::NotReadable;
    return ReadOutcome::NotOpened;
  }
  model::WorkbookEncryption& kept = workbook.Encryption;
  if (const auto* rc4 = std::get_if<Rc4FilePass>(&filePass)) {
    kept.scheme = rc4->scheme;
    kept.keyBits = rc4->keyBits;
  } else {
    kept.scheme = model::EncryptionScheme::XorObfuscation;
  }
  kept.defaultPassword = byDefault;
  return ReadOutcome::Read;
}

// Below this, starting threads costs more than reading the sheets one after another.
constexpr std::uint64_t kParallelFromBytes = 512 * 1024;

unsigned sheetThreads(unsigned asked, std::uint64_t streamSize) {
  if (asked != 0) return asked;
  if (streamSize < kParallelFromBytes) return 1;
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

unsigned readThreadsSetting() {
  const char* setting = std::getenv("QVORN_READ_THREADS");
  if (setting == nullptr) return 0;
  char* end = nullptr;
  unsigned long n = std::strtoul(setting, &end, 10);
  return *end == '\0' && n >= 1 && n <= 1024 ? static_cast<unsigned>(n) : 0;
}

crypto::SecretText defaultPasswordSetting() {
  const char* setting = std::getenv("QVORN_DEFAULT_PASSWORD");
  if (setting == nullptr) return crypto::SecretText(kBuiltInPassword);
  return crypto::SecretText(text::utf8ToUtf16(setting));
}

ReadResult BiffReader::readWhole(ReaderContext& context) {
  // What is read so far lacks cells: the workbook is read again, whole.
  endFormulaLinks(context);
  std::string name = workbook_.FileName;
  workbook_.ResetContent();
  workbook_.FileName = name;
  options_.cellIndex = nullptr;
  return Run();
}

ReadResult BiffReader::Run() {
  ReadResult result;
  XlsStorage storage;
  workbook_.FileFormat = storage.Open(workbook_.FileName);
  if (workbook_.FileFormat == xlExcelUnknown) {
    result.openFailure = storage.lastOpenFailure();
    return result;
  }
  workbook_.Styles.appendDefaults();
  if (workbook_.FileFormat >= xlExcel50) workbook_.NumberFormats.resetToBuiltIns();
  workbook_.MaxRecordSize = maxRecordSizeFor(workbook_.FileFormat);

  RecordStream stream(storage, static_cast<std::uint16_t>(workbook_.MaxRecordSize));
  ReaderContext context(workbook_, stream, workbook_.FileFormat);
  context.readThreads = options_.threads;
  if (std::uint32_t page = codePageOfRecordValue(options_.fileCodePage)) context.codePage = FileCodePage(page);
  if (auto codePage = findCodePage(storage, stream)) context.codePage.declare(*codePage, context.biff8());
  beginFormulaLinks(context);
  WorkbookCellIndex* index = options_.cellIndex;
  if (index != nullptr && workbook_.FileFormat < xlExcel50) index->refuse();
  if (index != nullptr && !index->usable()) index = nullptr;
  if (index != nullptr) index->begin(storage.size(), workbook_.FileFormat, static_cast<std::uint16_t>(workbook_.MaxRecordSize));
  context.cellIndex = index;
  const HandlerTable& table = index != nullptr ? indexingHandlers() : handlers();
  SheetSkipping skipping(options_.onlySheets);
  bool first = true;
  bool decrypted = false;
  bool triedThreads = false;
  while (stream.readHeader()) {
    std::uint16_t id = stream.header().id;
    if (first && (id & 0xFF) != 0x09) break;  // the very first record must be a BOF
    first = false;
    if (skipping.skips(context, id)) {
      stream.readBodyInPlace();  // (mostly within the stream's buffer: cheaper than a seek)
      continue;
    }
    if (id == kEof) {
      context.inSheet = false;
      endSheetDrawing(context);
      if (endsRead(context)) break;
    }
    if (!stream.bodyFits()) {
      if (id == kFilePassRecord && !decrypted) {
        result.outcome = ReadOutcome::DamagedEncryption;
        result.encryptionProblem = "a FILEPASS record longer than any record";
        endFormulaLinks(context);
        return result;
      }
      stream.skipBody();
      continue;
    }
    // The bulk of a file is cell records: their bodies are read where they lie in the
    // stream's buffer, unless the BIFF2 layout may send the handler looking back.
    if (isPlainCellRecord(id) && !hasBiff2CellLayout(id, context.fileFormat)) {
      stream.readBodyInPlace();
    } else {
      stream.readBody();
    }
    if (RecordHandler handler = table[id]) handler(context);
    if (index != nullptr && !index->usable()) return readWhole(context);
    // Only the first FILEPASS counts: the stream is decrypted once.
    if (id == kFilePassRecord && !decrypted) {
      decrypted = true;
      ReadOutcome opened =
          openEncrypted(storage, stream.body(), context.biff8(), options_, workbook_, result);
      if (opened != ReadOutcome::Read) {
        endFormulaLinks(context);
        result.outcome = opened;
        return result;
      }
    }
    stream.advanceHistory();
    // Once the globals are read, the sheets may be read on several threads.
    if (id == kEof && context.substream == -1 && !triedThreads && context.fileFormat >= xlExcel50 &&
        !options_.onlySheets) {
      triedThreads = true;
      ParallelSheets plan{context.sheetOffsets, sheetThreads(options_.threads, storage.size()), decrypted,
                          options_.whileSheetsRead ? &options_.whileSheetsRead : nullptr};
      if (plan.threads > 1 && readSheetsInParallel(context, table, plan)) {
        if (index != nullptr && !index->usable()) return readWhole(context);
        result.sheetThreads = static_cast<unsigned>(std::min<std::size_t>(plan.threads, plan.offsets.size()));
        break;
      }
    }
  }
  endSheetDrawing(context);  // a sheet the stream ended in
  endFormulaLinks(context);
  if (storage.holdsVbaProject() && workbook_.passedOver.count(model::ContentKind::VisualBasic) == 0) {
    workbook_.passedOver.add(model::ContentKind::VisualBasic);
  }
  result.stringChunks = context.stringChunks;
  if (index != nullptr) index->keepStream(storage);
  result.outcome = ReadOutcome::Read;
  return result;
}

}  // namespace qvorn::biff
