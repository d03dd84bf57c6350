#pragma once

// The part readers, one per package part (read_<part>.cpp), called in this order by
// readXlsx: workbook, shared strings, styles, then each worksheet.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/read_package.h"

namespace qvorn::xlsx {

struct WorkbookSheet {
  std::string name;        // model text
  std::string relationId;  // r:id: the sheet's part through the workbook's relationships
  std::int32_t visible = -1;  // XlSheetVisibility
};

struct WorkbookDefinedName {
  std::string name;   // model text; a built-in name without its _xlnm. prefix
  bool builtIn = false;
  bool hidden = false;
  std::int32_t localSheet = -1;  // position of its sheet among the workbook's sheets, or -1
  std::string formula;           // model text, without "="
};

struct WorkbookPartInfo {
  std::vector<WorkbookSheet> sheets;  // in tab order
  std::vector<WorkbookDefinedName> names;
  bool date1904 = false;
  std::int32_t activeTab = 0;
  std::int32_t firstSheet = 0;
};

WorkbookPartInfo readWorkbookPart(ReadPackage& package, std::string_view part);
// Appends every <si> to the workbook's shared strings, in order.
void readSharedStringsPart(ReadPackage& package, std::string_view part);
// Number formats, fonts, fills, borders and cellXfs into the workbook's collections:
// cell format k of the model is the part's xf k.
void readStylesPart(ReadPackage& package, std::string_view part);

// One worksheet part (or a macro or dialog sheet's, laid out alike) into `sheet`, which
// is the workbook's sheet at `sheetIndex`; a macro sheet's formulas may call commands.
void readWorksheetPart(ReadPackage& package, std::string_view part, model::CWorksheet& sheet, std::int32_t sheetIndex,
                       bool macroSheet);

}  // namespace qvorn::xlsx
