#include "load_workbook.h"

#include <cstdio>

#include "command.h"
#include "conversion_report.h"
#include "passwords.h"
#include "platform/text/codepage.h"

namespace qvorn::cli {

std::optional<std::string> ansiPath(const std::string& utf8Path) {
  std::string ansi = text::utf8ToAnsi(utf8Path);
  if (text::ansiToUtf8(ansi) != utf8Path) return std::nullopt;
  return ansi;
}

namespace {

int gLastLoadStatus = kExitFailure;

}  // namespace

int lastLoadStatus() { return gLastLoadStatus; }

std::shared_ptr<CQvornCtrl> loadWorkbook(const std::string& utf8Path, unsigned threads, bool streamCells) {
  gLastLoadStatus = kExitFailure;
  std::optional<std::string> name = ansiPath(utf8Path);
  if (!name) {
    std::fprintf(stderr, "qvorn: %s: the name has characters that code page %u cannot hold (set QVORN_ACP=65001)\n",
                 utf8Path.c_str(), text::ansiCodePage());
    return nullptr;
  }
  auto control = std::make_shared<CQvornCtrl>();
  control->readThreads = threads;
  control->streamCellsOnRead = streamCells;
  biff::ReadResult result;
  try {
    automation::Variant fileName = automation::Variant::bstr(text::ansiToUtf16(*name));
    if (readPassword()) control->setPassword(readPassword()->view());
    result = control->Read(fileName);
    if (result.outcome == biff::ReadOutcome::PasswordRequired && askForReadPassword(utf8Path)) {
      control->setPassword(readPassword()->view());
      result = control->Read(fileName);
    }
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qvorn: %s: out of memory\n", utf8Path.c_str());
    return nullptr;
  }
  switch (result.outcome) {
    case biff::ReadOutcome::Read:
      // What the read itself could not hold (the .xlsx reader's cells past the grid, ...).
      for (const std::string& warning : result.warnings) {
        std::fprintf(stderr, "qvorn: %s: %snot read: %s\n", utf8Path.c_str(), kWarningMark, warning.c_str());
      }
      return control;
    case biff::ReadOutcome::PasswordRequired:
      gLastLoadStatus = kExitPassword;
      std::fprintf(stderr, "qvorn: %s: needs a password\n", utf8Path.c_str());
      return nullptr;
    case biff::ReadOutcome::WrongPassword:
      gLastLoadStatus = kExitPassword;
      std::fprintf(stderr, "qvorn: %s: wrong password\n", utf8Path.c_str());
      return nullptr;
    case biff::ReadOutcome::UnsupportedEncryption:
      std::fprintf(stderr, "qvorn: %s: encrypted with an unsupported scheme: %s\n", utf8Path.c_str(),
                   result.encryptionProblem.c_str());
      return nullptr;
    case biff::ReadOutcome::DamagedEncryption:
      std::fprintf(stderr, "qvorn: %s: the encryption is damaged: %s\n", utf8Path.c_str(),
                   result.encryptionProblem.c_str());
      return nullptr;
    case biff::ReadOutcome::NotOpened:
      std::fprintf(stderr, "qvorn: %s: %s\n", utf8Path.c_str(),
                   result.problem.empty() ? biff::describeOpenFailure(result.openFailure) : result.problem.c_str());
      return nullptr;
  }
  return nullptr;
}

const char* describeFileFormat(int fileFormat) {
  switch (fileFormat) {
    case biff::xlExcel21: return "BIFF2 (Excel 2.1)";
    case biff::xlExcel30: return "BIFF3 (Excel 3.0)";
    case biff::xlExcel40: return "BIFF4 (Excel 4.0)";
    case biff::xlExcel50: return "BIFF5 (Excel 5.0)";
    case biff::xlExcel95: return "BIFF7 (Excel 95)";
    case biff::xlExcel97: return "BIFF8 (Excel 97-2003)";
    case model::xlOpenXMLWorkbook: return "Office Open XML (.xlsx)";
    default: return "unknown";
  }
}

}  // namespace qvorn::cli
