/*
 * Tells from a file's bytes or its root streams which package reader it calls for, and runs that
 * reader over the workbook. The two tests look at a file by name, while the two read functions
 * take the name from workbook.FileName, so it must be set before the call. Both turn the .xlsx
 * reader's answer into a biff::ReadResult and, on a failure the reader reports, go through
 * keepOnlyName. An exception passes straight through them, and Read empties the workbook then.
 */
#include "control/read_package.h"

#include <fstream>

#include "platform/cfb/ansi_path.h"
#include "platform/cfb/compound_file.h"
#include "xlsx/read_encrypted_package.h"
#include "xlsx/xlsx_reader.h"

namespace qvorn {

bool isPackageFile(const std::string& fileName) {
  std::optional<std::filesystem::path> path = cfb::pathFromAnsi(fileName);
  if (!path) return false;
  std::ifstream in(*path, std::ios::binary);
  std::uint8_t head[4] = {};
  // A file shorter than four bytes fails this read, as does one that did not open, so head is
  // judged only when it is full.
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  return xlsx::looksLikeZip(head);
}

bool isEncryptedPackageFile(const std::string& fileName) {
  std::optional<std::filesystem::path> path = cfb::pathFromAnsi(fileName);
  if (!path) return false;
  cfb::Status status = cfb::Status::Ok;
  std::unique_ptr<cfb::CompoundFile> file = cfb::CompoundFile::open(*path, status);
  if (!file) return false;
  // Both streams must be there: with EncryptionInfo alone the answer is false, and Read keeps the
  // BIFF reader's result.
  bool info = false, package = false;
  for (const cfb::DirectoryEntry& entry : file->rootElements()) {
    info = info || entry.name == u"EncryptionInfo";
    package = package || entry.name == u"EncryptedPackage";
  }
  return info && package;
}

namespace {

void keepOnlyName(CWorkbook& workbook) {
  // A copy, not a reference: the name has to outlast the reset of the object that holds it.
  std::string name = workbook.FileName;
  workbook.ResetContent();
  workbook.FileName = name;
}

}  // namespace

biff::ReadResult readEncryptedPackageFile(CWorkbook& workbook, unsigned threads,
                                          std::optional<crypto::SecretText> password,
                                          const crypto::SecretText& defaultPassword) {
  xlsx::EncryptedReadOptions options;
  options.read.threads = threads;
  options.password = std::move(password);
  options.defaultPassword = defaultPassword;
  options.decryptThreads = threads;
  xlsx::EncryptedReadResult read = xlsx::readEncryptedXlsx(workbook, options);
  biff::ReadResult result;
  // Taken over before the outcome is looked at, so a failed read still hands on its warnings.
  result.sheetThreads = read.read.sheetThreads;
  result.warnings = std::move(read.read.warnings);
  switch (read.outcome) {
    // The one outcome that keeps what was read: it returns here, while the others break out to
    // keepOnlyName below.
    case xlsx::EncryptedReadOutcome::Read: result.outcome = biff::ReadOutcome::Read; return result;
    case xlsx::EncryptedReadOutcome::PasswordRequired: result.outcome = biff::ReadOutcome::PasswordRequired; break;
    case xlsx::EncryptedReadOutcome::WrongPassword: result.outcome = biff::ReadOutcome::WrongPassword; break;
    case xlsx::EncryptedReadOutcome::Unsupported:
      result.outcome = biff::ReadOutcome::UnsupportedEncryption;
      result.encryptionProblem = std::move(read.problem);
      break;
    case xlsx::EncryptedReadOutcome::Damaged:
      result.outcome = biff::ReadOutcome::DamagedEncryption;
      result.encryptionProblem = std::move(read.problem);
      break;
    // Here the reason goes to problem, not to encryptionProblem as in the two cases above.
    case xlsx::EncryptedReadOutcome::NotRead:
      result.outcome = biff::ReadOutcome::NotOpened;
      result.openFailure = biff::OpenFailure::DamagedDocument;
      result.problem = std::move(read.problem);
      break;
  }
  keepOnlyName(workbook);
  return result;
}

biff::ReadResult readPackageFile(CWorkbook& workbook, unsigned threads) {
  xlsx::XlsxReadOptions options;
  options.threads = threads;
  xlsx::XlsxReadResult read = xlsx::readXlsx(workbook, options);
  biff::ReadResult result;
  result.sheetThreads = read.sheetThreads;
  result.warnings = std::move(read.warnings);
  if (read.ok) {
    result.outcome = biff::ReadOutcome::Read;
    return result;
  }
  keepOnlyName(workbook);
  result.outcome = biff::ReadOutcome::NotOpened;
  result.openFailure = biff::OpenFailure::DamagedDocument;
  result.problem = std::move(read.problem);
  return result;
}

}  // namespace qvorn
