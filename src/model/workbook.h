#pragma once

// The workbook a control owns: its workbook-level properties and its sub-objects. The
// reader and both writers receive it and walk it.

#include <cstdint>
#include <memory>
#include <string>

#include "model/drawing.h"
#include "model/encryption.h"
#include "model/excel_version.h"
#include "model/formula_links.h"
#include "model/shared_string_table.h"
#include "model/number_formats.h"
#include "model/protection.h"
#include "model/style.h"
#include "model/worksheet.h"
#include "model/worksheet_window.h"
#include "model/xfont.h"
#include "model/xformat.h"

namespace qvorn {

// The workbook's FileFormat holds an XlExcelVersion.
using model::XlExcelVersion;
using model::xlExcel2000;
using model::xlExcel97;
using model::xlExcelUnknown;

struct CWorkbook {
  CWorkbook() { Worksheets.attachFormulaLinks(formulaLinks); }
  // A copy shares the tables, which keep following the first workbook's sheets only.

  std::int32_t MaxRecordSize = 8224;
  std::string FileName;  // ANSI code page
  std::int32_t FileFormat = xlExcelUnknown;
  std::string UserName;
  std::int32_t ReadOnlyRecommended = 0;
  std::int32_t DateSystem1904 = 0;
  std::int32_t SaveLinkValues = 1;
  std::int32_t PrecisionAsDisplayed = 0;
  std::int32_t AcceptLabelsInFormulas = 0;
  std::int32_t DisplayDrawingObjects = 0;  // XlDisplayDrawingObjects
  std::int32_t Calculation = 1;            // XlCalculation
  std::int32_t CalculateBeforeSave = 0;
  std::int32_t Iteration = 0;
  std::int32_t MaxIterations = 100;
  double MaxChange = 0.001;
  std::int32_t ReferenceStyle = 1;  // XlReferenceStyle
  model::CWorkbookWindow WorkbookWindow;
  model::CWorkbookProtection Protection;
  model::CWorksheets Worksheets;
  model::CXFonts XFonts;
  model::CNumberFormats NumberFormats;
  model::CStyles Styles;
  model::CXFormats CellFormats;
  // The images the sheets' pictures show; not an automation property.
  model::CPictureStore Pictures;
  // How the file it was read from was encrypted; not an automation property.
  model::WorkbookEncryption Encryption;
  // What the file held outside its sheets that the model does not keep (not a property).
  model::ContentTally passedOver;
  // What the formulas of every sheet refer to outside their cells (not a property). Shared
  // with the sheets' formulas, so a cell reference that outlives the workbook can still
  // make its formula's text; ResetContent starts a new one. The sheet collection keeps
  // them in step with its sheets (CWorksheets::followFormulaLinks).
  std::shared_ptr<model::FormulaLinks> formulaLinks = std::make_shared<model::FormulaLinks>();

  // Every scalar back to its initial value and every collection emptied (the shared
  // strings with the worksheets); the workbook window keeps its settings.
  void ResetContent();
  // Appends the default fonts, styles and cell formats, resets the number formats to the
  // built-in ones and restores the process-wide palette; nothing else changes.
  void InitContent();

  SharedStringTable& strings() { return Worksheets.strings; }
  const SharedStringTable& strings() const { return Worksheets.strings; }
};

}  // namespace qvorn
