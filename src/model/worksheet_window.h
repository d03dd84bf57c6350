#pragma once

// How a workbook and its sheets were last displayed: the workbook window (one per
// workbook, kept across ResetContent), a sheet's window with its panes, and a sheet's
// outline settings. The system displays nothing; it keeps these values so that a file
// read and written again looks the same. All are plain stored values except
// GridlineColor, a view of GridlineColorIndex through the palette.

#include <cstdint>

#include "model/palette.h"
#include "platform/automation/dispatch.h"

namespace qvorn::model {

enum XlWindowState : std::uint8_t { xlMinimized = 1, xlNormal = 2, xlMaximized = 3 };
enum XlWindowView : std::uint8_t { xlNormalView = 0, xlPageBreakPreview = 1 };
enum XlPaneType : std::uint8_t { xlPaneNone = 0, xlPaneFrozen = 1, xlPaneSplit = 2 };
enum XlSummayRowLocation : std::uint8_t { xlOutlineAbove = 0, xlOutlineBelow = 1 };
enum XlSummayColLocation : std::uint8_t { xlOutlineLeft = 0, xlOutlineRight = 1 };

// The BOOL members below hold 1 or 0.
struct CWorkbookWindow {
  std::int32_t Visible = 1;
  std::uint8_t WindowState = xlMaximized;  // XlWindowState
  std::int32_t DisplayHorizontalScrollBar = 1;
  std::int32_t DisplayVerticalScrollBar = 1;
  std::int32_t DisplayWorkbookTabs = 1;
  double TabRatio = 0.6;  // share of the window width given to the sheet tabs
  std::int32_t SelectedWorksheet = 0;  // position of the active worksheet
  std::int32_t Left = 0;  // points
  std::int32_t Top = 0;
  std::int32_t Width = 585;
  std::int32_t Height = 427;

  friend bool operator==(const CWorkbookWindow&, const CWorkbookWindow&) = default;
  static const automation::ClassInfo& automationClass();
};

// The frozen or split panes of a worksheet window.
struct CPane {
  std::uint8_t Type = xlPaneNone;  // XlPaneType
  std::int32_t ActivePaneID = 0;   // the PANE record's active-pane code, 0 to 3
  std::int32_t FrozenRows = 0;     // frozen panes: rows above the freeze line
  std::int32_t FrozenColumns = 0;  // frozen panes: columns left of it
  std::int32_t SplitHorizontalY = 0;  // split panes: positions in points
  std::int32_t SplitVerticalX = 0;
  std::int32_t ScrollRow = 0;     // first visible row of the lower pane
  std::int32_t ScrollColumn = 0;  // first visible column of the right pane

  friend bool operator==(const CPane&, const CPane&) = default;
  static const automation::ClassInfo& automationClass();
};

struct CWorksheetWindow {
  // What GridlineColor answers for an index that names no palette colour (silver).
  static constexpr std::int32_t kAutomaticGridlineColor = 0xC0C0C0;

  std::int32_t DisplayFormulas = 0;
  std::int32_t DisplayGridlines = 1;
  std::int32_t DisplayHeadings = 1;
  std::int32_t DisplayAutoPageBreak = 0;
  std::int32_t DisplayZeros = 1;
  std::int32_t UseAutomaticGridlineColor = 1;
  std::int32_t DisplayOutline = 1;
  std::uint8_t View = xlNormalView;  // XlWindowView
  std::int32_t ScrollRow = 0;
  std::int32_t ScrollColumn = 0;
  std::int32_t GridlineColorIndex = ColorPalette::kSystemForeground;
  std::int16_t NormalViewZoom = 100;       // percent
  std::int16_t PageBreakPreviewZoom = 60;  // percent
  CPane Pane;

  // The RGB colour of GridlineColorIndex, silver when it names no palette entry.
  std::int32_t gridlineColor() const;
  // Stores the palette index nearest to `rgb`; the RGB value itself is not kept.
  void setGridlineColor(std::int32_t rgb);

  friend bool operator==(const CWorksheetWindow&, const CWorksheetWindow&) = default;
  static const automation::ClassInfo& automationClass();
};

struct COutlineSettings {
  std::int32_t AutomaticStyles = 0;
  std::uint8_t SummaryRow = xlOutlineBelow;     // XlSummayRowLocation
  std::uint8_t SummaryColumn = xlOutlineRight;  // XlSummayColLocation
  std::int32_t RowOutlinesWidth = 0;            // the GUTS record's four values
  std::int32_t ColumnOutlinesHeight = 0;
  std::int32_t VisibleRowLevels = 0;
  std::int32_t VisibleColumnLevels = 0;

  friend bool operator==(const COutlineSettings&, const COutlineSettings&) = default;
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
