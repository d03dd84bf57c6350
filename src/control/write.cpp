// Write and WriteXLSX: the file name taken from the argument or the host, a first
// worksheet when there is none, and the writer run over the workbook (for Write, with
// FileFormat 7, encrypting with the password set before, if any).

#include "biff/biff_writer.h"
#include "control/file_name_argument.h"
#include "control/qvorn_ctrl.h"
#include "platform/cfb/ansi_path.h"
#include "platform/host/document_time.h"
#include "platform/text/codepage.h"
#include "xlsx/xlsx_writer.h"

namespace qvorn {

namespace {

// The name to write to (from the argument, else chosen by the host; none when the host
// chose none), with a first worksheet added to a workbook that has none.
std::optional<std::string> prepareWrite(CWorkbook& workbook, const host::HostServices& host,
                                        const automation::Variant& fileName) {
  std::string name = fileNameFromArgument(fileName);
  if (name.empty()) {
    std::optional<std::string> chosen = chooseFileName(host, true);
    if (!chosen) return std::nullopt;
    name = std::move(*chosen);
  }
  workbook.FileName = name;
  if (workbook.Worksheets.empty()) {
    model::CWorksheet sheet;
    sheet.Name = "Sheet1";
    workbook.Worksheets.append(std::move(sheet));
  }
  workbook.Worksheets.followFormulaLinks();
  return name;
}

}  // namespace

bool CQvornCtrl::WriteXLSX(const automation::Variant& fileName) {
  createFailure_ = cfb::Status::Ok;
  writeLosses_ = {};
  std::optional<std::string> name = prepareWrite(workbook, host, fileName);
  if (!name) return false;
  xlsx::XlsxOptions options;
  options.threads = xlsxThreads;
  options.created = host::documentTime();
  host::RegisteredUser user = host.currentRegisteredUser();
  options.creator = std::move(user.owner);
  options.company = std::move(user.organization);
  std::optional<std::filesystem::path> path = cfb::pathFromAnsi(*name);
  if (!path) {
    createFailure_ = cfb::Status::InvalidName;
    return false;
  }
  if (streamed_) {
    try {
      xlsx::XlsxWriter streamedWriter(workbook, options, streamed_.get());
      if (streamedWriter.write(*path)) {
        writeLosses_.namesLeftOut = streamedWriter.namesLeftOut();
        writeLosses_.validationsLeftOut = streamedWriter.validationsLeftOut();
        writeLosses_.conditionsLeftOut = streamedWriter.conditionsLeftOut();
        return true;
      }
      createFailure_ = streamedWriter.createFailure();
      return false;
    } catch (const model::StreamedCellsChanged&) {
      // The file no longer holds the cells indexed: read it whole and write from the model.
      readCellsWhole();
      if (!prepareWrite(workbook, host, automation::Variant::bstr(text::ansiToUtf16(*name)))) return false;
    }
  }
  xlsx::XlsxWriter writer(workbook, std::move(options));
  if (writer.write(*path)) {
    writeLosses_.namesLeftOut = writer.namesLeftOut();
    writeLosses_.validationsLeftOut = writer.validationsLeftOut();
    writeLosses_.conditionsLeftOut = writer.conditionsLeftOut();
    return true;
  }
  createFailure_ = writer.createFailure();
  return false;
}

void CQvornCtrl::readCellsWhole() {
  bool stream = streamCellsOnRead;
  streamCellsOnRead = false;
  Read(automation::Variant::bstr(text::ansiToUtf16(streamedFrom_)));
  streamCellsOnRead = stream;
}

bool CQvornCtrl::Write(const automation::Variant& fileName) {
  createFailure_ = cfb::Status::Ok;
  writeLosses_ = {};
  if (streamed_) readCellsWhole();  // the BIFF8 writer takes the cells from the model only
  std::optional<std::string> name = prepareWrite(workbook, host, fileName);
  if (!name) return false;
  workbook.FileFormat = xlExcel2000;
  biff::BiffWriter writer(workbook);
  if (hasPassword_) writer.encryptWith(password_);
  forgetPassword();
  if (writer.WriteWorkbook()) {
    writeLosses_ = {writer.formulaCounts().asValues, writer.formulaCounts().namesDropped,
                    writer.formulaCounts().validationsDropped, writer.formulaCounts().conditionsDropped};
    return true;
  }
  createFailure_ = writer.createFailure();
  return false;
}

}  // namespace qvorn
