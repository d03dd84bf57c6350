#include "control/read_package.h"

#include <fstream>

#include "platform/cfb/ansi_path.h"
#include "xlsx/xlsx_reader.h"

namespace qvorn {

bool isPackageFile(const std::string& fileName) {
  std::optional<std::filesystem::path> path = cfb::pathFromAnsi(fileName);
  if (!path) return false;
  std::ifstream in(*path, std::ios::binary);
  std::uint8_t head[4] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  return xlsx::looksLikeZip(head);
}

biff::ReadResult readPackageFile(CWorkbook& workbook) {
  xlsx::XlsxReadResult read = xlsx::readXlsx(workbook);
  biff::ReadResult result;
  result.warnings = std::move(read.warnings);
  if (read.ok) {
    result.outcome = biff::ReadOutcome::Read;
    return result;
  }
  std::string name = workbook.FileName;
  workbook.ResetContent();
  workbook.FileName = name;
  result.outcome = biff::ReadOutcome::NotOpened;
  result.openFailure = biff::OpenFailure::DamagedDocument;
  result.problem = std::move(read.problem);
  return result;
}

}  // namespace qvorn
