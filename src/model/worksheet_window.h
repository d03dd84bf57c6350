#pragma once

// How a workbook and its sheets were last displayed: the workbook window (one per
// workbook, kept across ResetContent), a sheet's window with its panes, and a sheet's
// outline settings. The system displays nothing; it keeps these values so that a file
// read and written again looks the same. All are plain stored values except
// GridlineColor, a view of GridlineColorIndex through the palette.

#include <cstdint>
#include <vector>

#include "model/palette.h"
#include "model/worksheet_selection.h"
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
  std::int32_t FirstSheet = 0;  // position of the first sheet whose tab is shown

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
  std::int32_t TabSelected = 0;  // the sheet's tab is one of the selected (grouped) tabs
  // One selection per pane shown, in the order the file held them; none means the cell
  // A1 alone in the active pane.
  std::vector<CSelection> Selections;

  // The pane whose selection holds the active cell: the PANE record's active pane when
  // the panes show it, else 3 (the upper left, the only one without panes).
  std::uint8_t activePane() const;
  // Whether the panes make pane 0 to 3 exist (the upper left one always does).
  bool showsPane(std::uint8_t pane) const;
  // The selections a file gets: those of the panes shown, and A1 alone for the active
  // pane when it has none kept.
  std::vector<CSelection> selectionsShown() const;
  // The active pane's selection, or null when none is kept.
  const CSelection* activeSelection() const;
  // The active pane's selection, added (A1 alone) when none is kept.
  CSelection& activeSelectionForUpdate();
  // Makes row, column the active cell; a cell outside the selected ranges becomes the
  // selection by itself.
  void setActiveCell(std::int32_t row, std::int32_t column);
  // Selects `ranges` (at least one); the active cell stays when one of them holds it,
  // else moves to the first cell of the first range.
  void setSelectedRanges(std::vector<CSelectionRange> ranges);

  // The RGB colour of GridlineColorIndex, silver when it names no palette entry.
  std::int32_t gridlineColor() const;
  // Stores the palette index nearest to `rgb`; the RGB value itself is not kept.
  void setGridlineColor(std::int32_t rgb);

  friend bool operator==(const CWorksheetWindow&, const CWorksheetWindow&) = default;
  static const automation::ClassInfo& automationClass();
};

// A sheet's tab. Its colour is a colour index like every colour of the model; a colour
// the file gave as RGB is kept exactly beside the nearest index.
struct CTab {
  static constexpr std::int32_t xlColorIndexNone = -4142;
  static constexpr std::int32_t kNoExactColor = -1;

  std::int32_t ColorIndex = xlColorIndexNone;  // 8 to 63, or none
  // 0xBBGGRR, as Color reads, when the colour is not a palette entry; else kNoExactColor.
  std::int32_t ExactColor = kNoExactColor;

  bool hasExactColor() const { return hasColor() && ExactColor >= 0; }

  static bool isColorIndex(std::int32_t index) {
    return index >= ColorPalette::kFirstIndex && index < ColorPalette::kFirstIndex + ColorPalette::kEntries;
  }
  bool hasColor() const { return isColorIndex(ColorIndex); }

  friend bool operator==(const CTab&, const CTab&) = default;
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
