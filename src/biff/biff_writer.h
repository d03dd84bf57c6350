#pragma once

// BiffWriter: writes the whole object model as a BIFF8 workbook, a new compound
// document with one "Workbook" stream: the workbook globals, then one worksheet
// substream per worksheet in collection order. The document is built beside the target
// and replaces it only when it is committed at the end, so a pass that fails leaves the
// target as it was.
//
// Formula cells are written as formulas with their cached values (biff/formula_plan.h
// says when one is written as its value only); comments are not written. With a
// password the workbook is encrypted with RC4 CryptoAPI (128-bit key, a random salt):
// FILEPASS follows the first BOF and every record after it is encrypted.

#include <optional>

#include "biff/formula_plan.h"
#include "model/workbook.h"
#include "platform/cfb/status.h"
#include "platform/crypto/secret_text.h"

namespace qvorn::biff {

class BiffWriter {
 public:
  explicit BiffWriter(CWorkbook& workbook) : workbook_(workbook) {}

  // Writes the file named by FileName. Precondition: FileFormat is 7 and the workbook
  // has a worksheet (Write sees to both). False when the file cannot be created, with
  // nothing written; a failing write or commit raises AutomationError with the storage
  // error code. Each worksheet's used range is recomputed on the way.
  // Raises AutomationError (E_FAIL) when encryption was asked for and the system's
  // random source fails.
  bool WriteWorkbook();
  void encryptWith(const crypto::SecretText& password) { password_ = password; }
  // Why WriteWorkbook answered false.
  cfb::Status createFailure() const { return createFailure_; }
  // How the last write wrote its formulas.
  const FormulaCounts& formulaCounts() const { return formulaCounts_; }

 private:
  CWorkbook& workbook_;
  cfb::Status createFailure_ = cfb::Status::Ok;
  FormulaCounts formulaCounts_;
  std::optional<crypto::SecretText> password_;
};

}  // namespace qvorn::biff
