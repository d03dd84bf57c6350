#include "csv_output.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "load_workbook.h"
#include "csv/sheet_file_names.h"
#include "platform/cfb/replacement_file.h"
#include "platform/text/codepage.h"
#include "write_failure.h"

namespace qvorn::cli {

namespace {

// Writes into a device or a pipe as it is (convert --to csv book.xls /dev/stdout).
bool writeInPlace(const std::string& output, const char* text, std::size_t size) {
  std::FILE* file = std::fopen(output.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(text, 1, size, file) == size;
  int error = errno;
  if (file != nullptr && std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    std::fprintf(stderr, "qvorn: %s: cannot write: %s\n", output.c_str(), writeFailureTextOfErrno(output, error).c_str());
  }
  return written;
}

}  // namespace

bool writeSheetCsv(std::FILE* out, const CWorkbook& workbook, const model::CWorksheet& sheet,
                   const CsvOptions& options) {
  bool ok = csv::renderSheetCsv(workbook, sheet, options, [out](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
  });
  return ok && std::fflush(out) == 0;
}

const model::CWorksheet* findSheet(const CWorkbook& workbook, const std::string& which) {
  std::optional<std::string> name = ansiPath(which);
  for (std::size_t i = 0; name && i < workbook.Worksheets.size(); ++i) {
    if (workbook.Worksheets.at(i).Name == *name) return &workbook.Worksheets.at(i);
  }
  char* end = nullptr;
  unsigned long index = std::strtoul(which.c_str(), &end, 10);
  if (which.empty() || *end != '\0' || index >= workbook.Worksheets.size()) return nullptr;
  return &workbook.Worksheets.at(index);
}

const model::CWorksheet* chooseSheet(const CWorkbook& workbook, const std::string& path, const std::string& which) {
  if (workbook.Worksheets.empty()) {
    std::fprintf(stderr, "qvorn: %s: the workbook has no sheets\n", path.c_str());
    return nullptr;
  }
  const model::CWorksheet* sheet = which.empty() ? &workbook.Worksheets.at(0) : findSheet(workbook, which);
  if (sheet == nullptr) std::fprintf(stderr, "qvorn: %s: no sheet named or numbered %s\n", path.c_str(), which.c_str());
  return sheet;
}

bool writeSheetCsvFile(const std::string& output, const CWorkbook& workbook, const model::CWorksheet& sheet,
                       const CsvOptions& options) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  if (memory == nullptr) {
    std::fprintf(stderr, "qvorn: %s: out of memory\n", output.c_str());
    return false;
  }
  bool made = writeSheetCsv(memory, workbook, sheet, options);
  made = std::fclose(memory) == 0 && made;
  std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
  if (!made) {
    std::fprintf(stderr, "qvorn: %s: out of memory\n", output.c_str());
    return false;
  }
  if (isDeviceOrPipe(output)) return writeInPlace(output, text, size);
  cfb::Status status = cfb::Status::Ok;
  std::optional<cfb::ReplacementFile> file = cfb::ReplacementFile::begin(output, status);
  if (file) status = file->file().writeAt(0, text, size);
  if (file && status == cfb::Status::Ok) status = file->commit();
  if (status != cfb::Status::Ok) {
    reportWriteFailure(output, status);
    return false;
  }
  return true;
}

bool writeEverySheetCsv(const std::string& output, const CWorkbook& workbook, const std::string& path,
                        const CsvOptions& options) {
  if (workbook.Worksheets.empty()) {
    std::fprintf(stderr, "qvorn: %s: the workbook has no sheets\n", path.c_str());
    return false;
  }
  if (isDeviceOrPipe(output)) {
    std::fprintf(stderr, "qvorn: %s: cannot write: --all-sheets names its files after OUT, which must be a file name\n",
                 output.c_str());
    return false;
  }
  std::string stem = output;
  if (std::size_t dot = stem.rfind('.'); dot != std::string::npos && stem.find('/', dot) == std::string::npos) {
    stem.erase(dot);
  }
  std::vector<std::string> sheetNames;
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) {
    sheetNames.push_back(text::ansiToUtf8(workbook.Worksheets.at(i).Name));
  }
  // A missing folder is told once, not once for every sheet's file.
  std::error_code error;
  if (std::filesystem::path folder = std::filesystem::path(stem).parent_path();
      !folder.empty() && !std::filesystem::is_directory(folder, error)) {
    reportWriteFailure(folder.string(), cfb::Status::NotFound);
    return false;
  }
  std::vector<std::string> files = csv::sheetFileNames(stem, sheetNames);
  bool written = true;
  for (std::size_t i = 0; i < files.size(); ++i) {
    written = writeSheetCsvFile(files[i], workbook, workbook.Worksheets.at(i), options) && written;
  }
  return written;
}

}  // namespace qvorn::cli
