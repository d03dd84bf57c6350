#include "model/workbook.h"

namespace qvorn {

void CWorkbook::ResetContent() {
  MaxRecordSize = 8224;
  FileName.clear();
  FileFormat = xlExcelUnknown;
  UserName.clear();
  ReadOnlyRecommended = 0;
  DateSystem1904 = 0;
  SaveLinkValues = 1;
  PrecisionAsDisplayed = 0;
  AcceptLabelsInFormulas = 0;
  DisplayDrawingObjects = 0;
  Calculation = 1;
  CalculateBeforeSave = 0;
  Iteration = 0;
  MaxIterations = 100;
  MaxChange = 0.001;
  ReferenceStyle = 1;
  Protection = {};
  Worksheets.clear();
  CellFormats.clear();
  XFonts.clear();
  NumberFormats.clear();
  Styles.clear();
  Pictures = {};
  Encryption = {};
  passedOver = {};
  formulaLinks = std::make_shared<model::FormulaLinks>();
  Worksheets.attachFormulaLinks(formulaLinks);
}

}  // namespace qvorn
