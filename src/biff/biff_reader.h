#pragma once

// BiffReader: turns one workbook file of any BIFF version (BIFF2 to BIFF8) into the
// object model. It opens the file named by the workbook's FileName, records the version
// as FileFormat, and hands every record whose id it knows to that record family's
// handler; other records are passed over. Formulas keep only their last values.

#include <cstdint>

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

struct ReadOptions {
  // The code page of the file's 8-bit text (a CODEPAGE value, see FileCodePage); 0 leaves
  // it to the process-wide override and then to the file's record.
  std::uint32_t fileCodePage = 0;
};

class BiffReader {
 public:
  explicit BiffReader(CWorkbook& workbook, ReadOptions options = {}) : workbook_(workbook), options_(options) {}

  ReadResult Run();

 private:
  CWorkbook& workbook_;
  ReadOptions options_;
};

}  // namespace qvorn::biff
