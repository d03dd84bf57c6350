#pragma once

// CQvornCtrl: the control a host creates ("Qvorn.QvornCtrl.1", dispatch interface
// _DQvorn). It owns one workbook for its whole life and forwards the workbook's
// properties; every put on them marks the control modified.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "biff/biff_reader.h"
#include "control/conversion_warnings.h"
#include "model/streamed_cells.h"
#include "model/workbook.h"
#include "platform/automation/dispatch.h"
#include "platform/cfb/status.h"
#include "platform/crypto/secret_text.h"
#include "platform/host/host_services.h"

namespace qvorn {

class CQvornCtrl {
 public:
  CQvornCtrl();

  CWorkbook workbook;
  // What the host supplies: file names for Read and Write without one, display metrics,
  // the registered user, the dialogs' UI.
  host::HostServices host;
  // FileCodePage: the code page Read takes old files' 8-bit text in, whatever their
  // CODEPAGE record says; 0 leaves it to the process-wide override and the record.
  std::uint32_t fileCodePage = 0;
  // The threads Read takes the sheets of a workbook on; 0 leaves it to the reader's
  // default (QVORN_READ_THREADS, else one per processor for large workbooks).
  unsigned readThreads = 0;
  // When set, Read reads the records of these sheets only (positions in file order);
  // the others are there by name, kind and visibility, empty.
  std::optional<std::vector<std::uint32_t>> readOnlySheets;
  // Given to the reader as ReadOptions::whileSheetsRead.
  std::function<void(const CWorkbook&, const std::atomic<bool>&)> whileSheetsRead;

  // "Marks modified": the container learns that the control changed. A host may install
  // a callback; the flag stays set until cleared.
  void setModifiedCallback(std::function<void()> callback) { onModified_ = std::move(callback); }
  bool modified() const noexcept { return modified_; }
  void clearModified() noexcept { modified_ = false; }
  void markModified();

  // The Password property (write-only): the next Read opens an encrypted file (.xls, or
  // a password-protected package) with it or the built-in password, the next Write
  // encrypts with it (RC4 CryptoAPI).
  // Either one uses it up; the characters are wiped.
  void setPassword(std::u16string_view password) {
    password_.assign(password);
    hasPassword_ = true;
  }
  void forgetPassword() noexcept {
    password_.clear();
    hasPassword_ = false;
  }

  // Reads the file the argument names (or the host chooses) into the workbook, which
  // is emptied first. FileName keeps the name even when the read fails; a workbook that
  // no password opens (or whose encryption is unknown) is left empty.
  biff::ReadResult Read(const automation::Variant& fileName = automation::Variant::missing());
  // Writes the workbook as a BIFF8 file named by the argument (or chosen by the host),
  // encrypted when a password was set,
  // adding a worksheet "Sheet1" when there is none and setting FileFormat to 7. False
  // when no name is chosen or the file cannot be created; a failure after the file was
  // created raises AutomationError with the storage error and leaves the file as it was.
  bool Write(const automation::Variant& fileName = automation::Variant::missing());
  // Writes the workbook as an Office Open XML package (.xlsx) named by the argument (or
  // chosen by the host), adding a worksheet "Sheet1" when there is none; answers and
  // fails as Write does. The package is compressed on `xlsxThreads` threads (0: one per
  // processor); the bytes are the same for any count.
  bool WriteXLSX(const automation::Variant& fileName = automation::Variant::missing());
  unsigned xlsxThreads = 0;
  // Set before Read by a caller that reads a workbook only to write it as .xlsx: the
  // plain cells of its sheets stay in the file, indexed, and WriteXLSX reads them back
  // as it writes their rows, so that they are never held whole. A workbook read this way
  // lacks those cells (streamedCells() names its sheets) for anything but WriteXLSX.
  bool streamCellsOnRead = false;
  const model::StreamedCells* streamedCells() const noexcept { return streamed_.get(); }
  // Why the last Write or WriteXLSX answered false because the file could not be created (Ok when it
  // did not, or when no name was chosen).
  cfb::Status lastCreateFailure() const noexcept { return createFailure_; }
  // What the last successful Write or WriteXLSX could not write (conversion_warnings.h).
  const WriteLosses& lastWriteLosses() const noexcept { return writeLosses_; }

  static const automation::ClassInfo& automationClass();
  static constexpr const char* kProgId = "Qvorn.QvornCtrl.1";

 private:
  bool modified_ = false;
  std::function<void()> onModified_;
  cfb::Status createFailure_ = cfb::Status::Ok;
  WriteLosses writeLosses_;
  crypto::SecretText password_;
  bool hasPassword_ = false;
  std::shared_ptr<model::StreamedCells> streamed_;
  std::string streamedFrom_;  // the file the streamed cells are read from
  // Reads the file of the streamed cells again, whole, for what needs the cells in the model.
  void readCellsWhole();
};

// A new control, as a host reference.
automation::ObjectRef createControl();

}  // namespace qvorn
