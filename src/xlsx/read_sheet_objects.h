#pragma once

// The worksheet part's elements beside the cells that the model keeps as the sheet's
// objects: the tab colour and filter mode (sheetPr), sheet protection, the AutoFilter
// with its filter columns, the data validations and the conditional formats (their
// formulas left as text in the sheet's work, compiled when the sheet is joined). The worksheet reader hands them every
// element outside the cells.

#include <string_view>

#include "model/worksheet.h"
#include "xlsx/read_package.h"
#include "xlsx/sheet_work.h"

namespace qvorn::xlsx {

class SheetObjectsReader {
 public:
  SheetObjectsReader(model::CWorksheet& sheet, SheetWork& work) : sheet_(sheet), work_(work) {}

  void start(std::string_view name, const Attributes& a);
  void end(std::string_view name);
  void text(std::string_view piece);

 private:
  void tabColor(const Attributes& a);
  void protection(const Attributes& a);
  void autoFilter(const Attributes& a);
  void filterColumn(const Attributes& a);
  void filterValue(std::string_view value, std::uint8_t comparison, bool blank);
  void validation(const Attributes& a);
  void conditionalFormat(const Attributes& a);
  void conditionRule(const Attributes& a);
  void byValue(std::string_view name, const Attributes& a);

  model::CWorksheet& sheet_;
  SheetWork& work_;
  unsigned skipped_ = 0;          // depth in extLst and custom views: their copies are no sheet objects
  bool inFilter_ = false;         // within <autoFilter>
  model::CFilterColumn* column_ = nullptr;  // the filter column being read
  unsigned criteria_ = 0;         // criteria of the column read so far
  bool inRule_ = false;           // within a <dataValidation> kept
  bool inFormat_ = false;         // within a <conditionalFormatting> kept
  bool inCondition_ = false;      // within a <cfRule> kept
  std::string* collecting_ = nullptr;       // a rule's formula text
};

}  // namespace qvorn::xlsx
