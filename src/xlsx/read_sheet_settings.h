#pragma once

// The worksheet part's display and print settings, as sheet_settings.h writes them: the
// outline summary positions and fit-to-page (sheetPr), the first sheet view with its pane
// and selections, print options, margins, page setup, header and footer, and the manual
// page breaks. The worksheet reader hands it every element outside the cells; copies in
// custom views and extensions are passed over.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/worksheet.h"
#include "xlsx/read_package.h"
#include "xlsx/sheet_work.h"

namespace qvorn::xlsx {

class SheetSettingsReader {
 public:
  SheetSettingsReader(model::CWorksheet& sheet, SheetWork& work) : sheet_(sheet), work_(work) {}

  void start(std::string_view name, const Attributes& a);
  void end(std::string_view name);
  void text(std::string_view piece);

 private:
  void sheetView(const Attributes& a);
  void pane(const Attributes& a);
  void selection(const Attributes& a);
  void pageSetup(const Attributes& a);
  void pageBreak(const Attributes& a);

  model::CWorksheet& sheet_;
  SheetWork& work_;
  unsigned skipped_ = 0;     // depth in extLst and custom views
  bool sawView_ = false;     // the first sheetView is the one kept
  bool inView_ = false;      // within the sheetView kept
  bool inRowBreaks_ = false, inColBreaks_ = false;
  std::string* collecting_ = nullptr;  // oddHeader or oddFooter text
  std::string header_, footer_;
};

}  // namespace qvorn::xlsx
