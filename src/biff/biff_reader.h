#pragma once

// BiffReader: turns one workbook file of any BIFF version (BIFF2 to BIFF8) into the
// object model. It opens the file named by the workbook's FileName, records the version
// as FileFormat, and hands every record whose id it knows to that record family's
// handler; other records are passed over. Formulas keep only their last values.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "biff/xls_storage.h"
#include "model/workbook.h"
#include "platform/crypto/secret_text.h"

namespace qvorn::biff {

class WorkbookCellIndex;
class ReaderContext;

enum class ReadOutcome {
  Read,                   // the file was opened and walked
  NotOpened,              // no file, or not a workbook of a known version (see the open failure)
  PasswordRequired,       // encrypted, the built-in password does not open it and none was given
  WrongPassword,          // encrypted, and neither the built-in nor the given password opens it
  UnsupportedEncryption,  // an encryption the reader does not know (the result says which)
  DamagedEncryption,      // a FILEPASS record cut short or inconsistent (the result says how)
};

struct ReadResult {
  ReadOutcome outcome = ReadOutcome::NotOpened;
  OpenFailure openFailure = OpenFailure::None;
  std::string encryptionProblem;  // for UnsupportedEncryption and DamagedEncryption
  unsigned sheetThreads = 1;      // the threads the sheets were read on (1: one after another)
  unsigned stringChunks = 1;      // the shared strings were decoded in this many chunks, on as many threads
  std::string problem;            // why a file that is no BIFF workbook (a damaged package) was not read
  std::vector<std::string> warnings;  // what the model could not hold and left out

  bool ok() const { return outcome == ReadOutcome::Read; }
};

// The password every encrypted workbook is tried with first, without asking: what
// spreadsheet programs use when a file is encrypted but has no password to open.
// "VelvetSweatshop", unless QVORN_DEFAULT_PASSWORD (UTF-8) says otherwise; set empty,
// no built-in password is tried.
inline constexpr std::u16string_view kBuiltInPassword = u"VelvetSweatshop";
crypto::SecretText defaultPasswordSetting();

// The threads a read may use when its options leave it open: QVORN_READ_THREADS when set
// to a count from 1, else 0 (one per processor).
unsigned readThreadsSetting();

struct ReadOptions {
  // The code page of the file's 8-bit text (a CODEPAGE value, see FileCodePage); 0 leaves
  // it to the process-wide override and then to the file's record.
  std::uint32_t fileCodePage = 0;
  // Tried after the built-in password.
  std::optional<crypto::SecretText> password;
  crypto::SecretText defaultPassword = defaultPasswordSetting();
  // The sheets of a BIFF5 to BIFF8 workbook are read on up to this many threads at once,
  // with the same result as one thread; 0 is one per processor, for streams large enough
  // to gain from it (a count given reads every workbook of two sheets or more that way).
  unsigned threads = readThreadsSetting();
  // When set, the plain cells of the sheets are indexed there instead of read into the
  // model (cell_index.h); a workbook the index refuses is read whole, as without it.
  WorkbookCellIndex* cellIndex = nullptr;
  // When set, only the sheets at these positions (among the worksheets the read appends,
  // in file order) have their records read; every other one is in the workbook with its
  // name, kind and visibility, and nothing more. The globals are read whole either way.
  std::optional<std::vector<std::uint32_t>> onlySheets;
  // When set, run on a thread of its own while the sheets are read on threads: the
  // globals are read by then (the shared strings whole), and nothing changes them until
  // it returns. It should return soon once `sheetsRead` is true. (A host makes what it
  // will need of the shared strings there, in time the read leaves over.)
  std::function<void(const CWorkbook& workbook, const std::atomic<bool>& sheetsRead)> whileSheetsRead;
};

class BiffReader {
 public:
  explicit BiffReader(CWorkbook& workbook, ReadOptions options = {})
      : workbook_(workbook), options_(std::move(options)) {}

  // An encrypted workbook is decrypted after its FILEPASS record, and the workbook's
  // Encryption says how; when no password opens it the read stops there.
  ReadResult Run();

 private:
  ReadResult readWhole(ReaderContext& context);

  CWorkbook& workbook_;
  ReadOptions options_;
};

}  // namespace qvorn::biff
