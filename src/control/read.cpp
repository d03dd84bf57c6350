// Read: the workbook emptied, the file name taken from the argument or the host, and
// the reader its content calls for run over the workbook: an Office Open XML package
// (a ZIP container) by the .xlsx reader, a compound file holding an encrypted package
// (no workbook stream, but EncryptionInfo and EncryptedPackage) by the .xlsx reader
// after decryption, anything else by the BIFF reader; both with the password set
// before, if any.

#include "biff/biff_reader.h"
#include "biff/cell_index.h"
#include "control/file_name_argument.h"
#include "control/qvorn_ctrl.h"
#include "control/read_package.h"

namespace qvorn {

biff::ReadResult CQvornCtrl::Read(const automation::Variant& fileName) {
  streamed_.reset();
  workbook.ResetContent();
  std::string name = fileNameFromArgument(fileName);
  if (name.empty()) {
    std::optional<std::string> chosen = chooseFileName(host, false);
    if (!chosen) return {};
    name = std::move(*chosen);
  }
  workbook.FileName = name;
  if (isPackageFile(name)) {
    forgetPassword();
    try {
      biff::ReadResult result = readPackageFile(workbook, readThreads != 0 ? readThreads : biff::readThreadsSetting());
      workbook.Worksheets.followFormulaLinks();
      return result;
    } catch (...) {
      // As for a BIFF file: no half of a workbook stays.
      workbook.ResetContent();
      workbook.FileName = name;
      throw;
    }
  }
  biff::ReadOptions options;
  options.fileCodePage = fileCodePage;
  if (readThreads != 0) options.threads = readThreads;
  options.onlySheets = readOnlySheets;
  options.whileSheetsRead = whileSheetsRead;
  std::optional<crypto::SecretText> password;
  if (hasPassword_) password = password_;
  options.password = password;
  forgetPassword();
  crypto::SecretText defaultPassword = options.defaultPassword;
  std::shared_ptr<biff::WorkbookCellIndex> index;
  if (streamCellsOnRead) {
    index = std::make_shared<biff::WorkbookCellIndex>(workbook);
    options.cellIndex = index.get();
  }
  biff::ReadResult result;
  try {
    result = biff::BiffReader(workbook, std::move(options)).Run();
    if (index && result.ok() && index->usable()) {
      streamed_ = std::move(index);
      streamedFrom_ = name;
    }
    if (result.openFailure == biff::OpenFailure::NoWorkbookStream && isEncryptedPackageFile(name)) {
      // A compound file with no workbook stream but an encrypted package: a
      // password-protected .xlsx or .xlsm.
      streamed_.reset();
      workbook.ResetContent();
      workbook.FileName = name;
      result = readEncryptedPackageFile(workbook, readThreads != 0 ? readThreads : biff::readThreadsSetting(),
                                        std::move(password), defaultPassword);
    }
    if (!result.ok() && result.outcome != biff::ReadOutcome::NotOpened) {
      // Nothing of a workbook that cannot be decrypted is read: keep only the name it was
      // read from.
      workbook.ResetContent();
      workbook.FileName = name;
    }
    // The tables learn which sheet object each of their sheets is, before any is renamed.
    workbook.Worksheets.followFormulaLinks();
  } catch (...) {
    // Out of memory on the way: no half of a workbook stays, only the name it was read from.
    streamed_.reset();
    workbook.ResetContent();
    workbook.FileName = name;
    throw;
  }
  return result;
}

}  // namespace qvorn
