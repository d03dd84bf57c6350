// Write: the file name taken from the argument or the host, a first worksheet when there
// is none, FileFormat 7, and the writer run over the workbook, encrypting with the
// password set before, if any.

#include "biff/biff_writer.h"
#include "control/file_name_argument.h"
#include "control/qvorn_ctrl.h"

namespace qvorn {

bool CQvornCtrl::Write(const automation::Variant& fileName) {
  createFailure_ = cfb::Status::Ok;
  std::string name = fileNameFromArgument(fileName);
  if (name.empty()) {
    std::optional<std::string> chosen = chooseFileName(host, true);
    if (!chosen) return false;
    name = std::move(*chosen);
  }
  workbook.FileName = name;
  if (workbook.Worksheets.empty()) {
    model::CWorksheet sheet;
    sheet.Name = "Sheet1";
    workbook.Worksheets.append(std::move(sheet));
  }
  workbook.FileFormat = xlExcel2000;
  biff::BiffWriter writer(workbook);
  if (hasPassword_) writer.encryptWith(password_);
  forgetPassword();
  if (writer.WriteWorkbook()) return true;
  createFailure_ = writer.createFailure();
  return false;
}

}  // namespace qvorn
