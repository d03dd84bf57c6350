#pragma once

// The Excel versions a workbook file can be (the type library's XlExcelVersion): what a
// workbook's FileFormat holds.

namespace qvorn::model {

enum XlExcelVersion : int {
  xlExcelUnknown = 0,
  xlExcel21 = 1,
  xlExcel30 = 2,
  xlExcel40 = 3,
  xlExcel50 = 4,
  xlExcel95 = 5,
  xlExcel97 = 6,
  xlExcel2000 = 7,
  xlExcelXP = 8,
  // Not a BIFF version: the workbook was read from an Office Open XML package (.xlsx).
  xlOpenXMLWorkbook = 51,
};

}  // namespace qvorn::model
