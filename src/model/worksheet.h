#pragma once

// A worksheet and the collection of them. A worksheet owns everything of one sheet; the
// collection also holds the workbook's shared string table, which all sheets share.

#include <cstdint>
#include <string>

#include "model/shared_string_table.h"
#include "model/cells.h"
#include "model/collection.h"
#include "model/column_format.h"
#include "model/comment.h"
#include "model/hyperlink.h"
#include "model/merged_cell.h"
#include "model/page_setup.h"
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
  CTab Tab;

  // Recomputes the used range from the cells: 65535, 0, 255, 0 without cells.
  void CalcDimensions();

  static const automation::ClassInfo& automationClass();
};

class CWorksheets : public KeyedCollection<CWorksheet, CWorksheets> {
 public:
  static const std::string& keyOf(const CWorksheet& sheet) { return sheet.Name; }

  CWorksheets() = default;
  CWorksheets(const CWorksheets& other) : KeyedCollection(other) {}  // the strings stay with the workbook

  // Every worksheet destroyed, and the shared strings emptied.
  void clear();
  // Resizes to `count` worksheets, new ones at their defaults.
  void setCount(std::size_t count) { resize(count); }

  // The worksheet collection's enumerator cannot be cloned.
  std::shared_ptr<automation::Enumerable> cloneForEnumeration() const override { return nullptr; }

  SharedStringTable strings;

  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
