#pragma once

// BiffReader: turns one workbook file of any BIFF version (BIFF2 to BIFF8) into the
// object model. It opens the file named by the workbook's FileName, records the version
// as FileFormat, and hands every record whose id it knows to that record family's
// handler; other records are passed over. Formulas keep only their last values.

#include "biff/xls_storage.h"
#include "model/workbook.h"

namespace qvorn::biff {

enum class ReadOutcome {
  Read,        // the file was opened and walked
  NotOpened,   // no file, or not a workbook of a known version (see the open failure)
  Encrypted,   // the workbook is password-protected: nothing after FILEPASS is readable
};

struct ReadResult {
  ReadOutcome outcome = ReadOutcome::NotOpened;
  OpenFailure openFailure = OpenFailure::None;

  bool ok() const { return outcome == ReadOutcome::Read; }
};

class BiffReader {
 public:
  explicit BiffReader(CWorkbook& workbook) : workbook_(workbook) {}

  ReadResult Run();

 private:
  CWorkbook& workbook_;
};

}  // namespace qvorn::biff
