#pragma once

// XlsxWriter: the workbook as an Office Open XML spreadsheet package (.xlsx, SpreadsheetML
// 2006 transitional). The parts are made straight from the model and compressed as they
// are made (part_stream.h), the sheets' rows rendered and deflated on several threads;
// the bytes do not depend on the thread count. The package goes into a replacement file
// that takes the target's place only when it is complete.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "model/streamed_cells.h"
#include "model/workbook.h"
#include "platform/cfb/file_handle.h"
#include "platform/cfb/status.h"

namespace qvorn::xlsx {

struct XlsxOptions {
  unsigned threads = 0;  // 0: one per processor available
  int level = 4;         // deflate level, 1 (fastest) to 9: 4 is as small as 6 on sheet XML, a third faster
  std::int64_t created = 0;  // seconds since 1970 (UTC): the parts' times and the core properties
  std::optional<std::u16string> creator;  // dc:creator, left out when unknown
  std::optional<std::u16string> company;  // Company in the extended properties
};

class XlsxWriter {
 public:
  XlsxWriter(CWorkbook& workbook, XlsxOptions options) : workbook_(workbook), options_(std::move(options)) {}
  // The cells of the sheets `streamed` names are read from it as their rows are written
  // (it must outlive the writer); write and writeTo throw model::StreamedCellsChanged
  // when they were not the cells it indexed.
  XlsxWriter(CWorkbook& workbook, XlsxOptions options, const model::StreamedCells* streamed)
      : workbook_(workbook), options_(std::move(options)), streamed_(streamed) {}

  // Writes the package to `target`. False when the file cannot be created
  // (createFailure() says why). Throws AutomationError when the workbook does not fit the
  // format (a text too long: nothing is created) or when writing fails; either way the
  // target keeps its old bytes. Sheet names the format cannot hold are changed in the
  // package (sheet_names.h), never refused.
  bool write(const std::filesystem::path& target);
  cfb::Status createFailure() const noexcept { return createFailure_; }
  // How many defined names the last package left out, their formulas being ones it
  // cannot hold (another file's references, a formula that does not decode).
  std::size_t namesLeftOut() const noexcept { return namesLeftOut_; }
  // How many data validation rules it left out, their formulas being ones it cannot hold.
  std::size_t validationsLeftOut() const noexcept { return validationsLeftOut_; }
  // How many conditional format rules it left out (the same).
  std::size_t conditionsLeftOut() const noexcept { return conditionsLeftOut_; }

  // Writes the package into an open, empty file (the fuzz target and tests use it).
  void writeTo(cfb::FileHandle& file);

  // Throws AutomationError (E_INVALIDARG) with a message naming what does not fit.
  static void checkFits(const CWorkbook& workbook);

 private:
  CWorkbook& workbook_;
  XlsxOptions options_;
  const model::StreamedCells* streamed_ = nullptr;
  cfb::Status createFailure_ = cfb::Status::Ok;
  std::size_t namesLeftOut_ = 0;
  std::size_t validationsLeftOut_ = 0;
  std::size_t conditionsLeftOut_ = 0;
};

}  // namespace qvorn::xlsx
