/*
 * Takes the sheet names the model settles under its default rules and turns them from UTF-16 into
 * the UTF-8 the package is written in.
 */
#include "xlsx/sheet_names.h"

#include "model/sheet_names.h"
#include "platform/text/codepage.h"

namespace qvorn::xlsx {

namespace {

// Gives one result for each name, in the same order, so positions still match.
std::vector<std::string> asUtf8(const std::vector<std::u16string>& names) {
  std::vector<std::string> written;
  written.reserve(names.size());
  for (const std::u16string& name : names) written.push_back(text::utf16ToUtf8(name));
  return written;
}

}  // namespace

std::vector<std::string> packageSheetNames(const std::vector<std::string>& ansiNames) {
  return asUtf8(model::writtenSheetNames(ansiNames, model::SheetNameRules{}));
}

std::vector<std::string> packageSheetNames(const CWorkbook& workbook) {
  return asUtf8(model::writtenSheetNames(workbook, model::SheetNameRules{}));
}

}  // namespace qvorn::xlsx
