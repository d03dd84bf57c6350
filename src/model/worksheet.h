#pragma once

// A worksheet and the collection of them. A worksheet owns everything of one sheet; the
// collection also holds the workbook's shared string table, which all sheets share.

#include <cstdint>
#include <memory>
#include <string>

#include "model/shared_string_table.h"
#include "model/auto_filter.h"
#include "model/cells.h"
#include "model/chart.h"
#include "model/collection.h"
#include "model/column_format.h"
#include "model/content_tally.h"
#include "model/formula_links.h"
#include "model/comment.h"
#include "model/conditional_format.h"
#include "model/data_validation.h"
#include "model/drawing.h"
#include "model/hyperlink.h"
#include "model/merged_cell.h"
#include "model/page_setup.h"
#include "model/protection.h"
#include "model/row_format.h"
#include "model/worksheet_window.h"

namespace qvorn::model {

// A sheet's Visible: shown, hidden (the user can show it again) or very hidden (only a
// program can).
enum XlSheetVisibility : std::int32_t { xlSheetVisible = -1, xlSheetHidden = 0, xlSheetVeryHidden = 2 };

struct CWorksheet {
  std::int32_t BoundSheetFixup = 0;  // scratch for the writer; not visible to hosts
  std::uint16_t UsedFirstRow = 0;
  std::uint16_t UsedLastRow = 0;
  std::uint16_t UsedFirstCol = 0;
  std::uint16_t UsedLastCol = 0;
  COutlineSettings OutlineSettings;
  CHPageBreaks HPageBreaks;
  CVPageBreaks VPageBreaks;
  CPageSetup PageSetup;
  CColumnFormats ColumnFormats;
  CRowFormats RowFormats;
  CComments Comments;
  CWorksheetWindow WorksheetWindow;
  CMergedCells MergedCells;
  CHyperlinks Hyperlinks;
  CCells Cells;  // not copied with the worksheet
  std::string Name;
  std::int32_t TransitionExpEval = 0;
  std::int32_t TransitionFormEntry = 0;
  std::int32_t StandardColWidth = 8;
  double StandardRowHeight = 14.25;
  std::int32_t Zoom = 100;
  std::int32_t Visible = xlSheetVisible;  // XlSheetVisibility
  // The sheet's type as the file's sheet directory (BOUNDSHEET, BIFF5 on) gives it: 0
  // worksheet or dialog sheet, 1 macro sheet, 2 chart, 6 Visual Basic module.
  std::uint8_t SheetType = 0;
  CTab Tab;
  CSheetProtection Protection;
  CAutoFilter AutoFilter;  // not an automation property
  CDataValidations DataValidations;  // not an automation property
  std::vector<CConditionalFormat> ConditionalFormats;  // not an automation property
  CDrawing Drawing;  // not an automation property
  // The sheet's charts: those its chart drawing objects show, or a chart sheet's own (the
  // first, SheetType 2). Not an automation property.
  std::vector<CChart> Charts;
  // What the file held in this sheet that the model does not keep (not a property).
  ContentTally passedOver;

  // Recomputes the used range from the cells: 65535, 0, 255, 0 without cells.
  void CalcDimensions();

  static const automation::ClassInfo& automationClass();
};

class CWorksheets : public KeyedCollection<CWorksheet, CWorksheets> {
 public:
  static const std::string& keyOf(const CWorksheet& sheet) { return sheet.Name; }

  CWorksheets() = default;
  // The strings and the formula tables stay with the workbook.
  CWorksheets(const CWorksheets& other) : KeyedCollection(other) {}
  CWorksheets& operator=(const CWorksheets& other) {
    KeyedCollection::operator=(other);
    strings = other.strings;
    return *this;
  }
  ~CWorksheets() override;

  // Every worksheet destroyed, and the shared strings emptied.
  void clear();
  // Resizes to `count` worksheets, new ones at their defaults.
  void setCount(std::size_t count);
  // Appends without looking for an equal sheet; the new sheet's formulas use the
  // workbook's tables.
  std::size_t append(CWorksheet sheet);

  // The worksheet collection's enumerator cannot be cloned.
  std::shared_ptr<automation::Enumerable> cloneForEnumeration() const override { return nullptr; }

  // The workbook's formula tables, which then follow these sheets (their follower is
  // installed; it is removed when the collection goes).
  void attachFormulaLinks(std::shared_ptr<FormulaLinks> links);
  // Brings the tables in step with the sheets: every sheet's formulas use them; a
  // renamed sheet shows its new name; for sheets added, moved or removed, the tables'
  // sheets become the collection's, with each reference to a sheet still pointing at
  // that sheet (one removed becomes #REF!) and a removed sheet's own names out of reach.
  // Answers the position of the sheet whose cell store is `store`, or -1.
  std::int32_t followFormulaLinks(const void* store = nullptr);

  SharedStringTable strings;

  static const automation::ClassInfo& automationClass();

 private:
  std::shared_ptr<FormulaLinks> formulaLinks_;
};

}  // namespace qvorn::model
