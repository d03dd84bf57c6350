#pragma once

// What a workbook's file held that the model does not keep, counted by kind as the
// reader passes over it, so that a conversion can name what it leaves out instead of
// dropping it silently. A sheet's own content is counted in its worksheet, the
// workbook's (a Visual Basic project, workbook protection) in the workbook.
//
// The kinds the model does keep (comments, hyperlinks) are listed too: a writer that
// does not write them reports them from the model's own collections. When the model or
// a writer starts carrying a kind, the reader stops counting it or the writer's entry in
// the table of control/conversion_warnings.cpp says it carries it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace qvorn::model {

enum class ContentKind : std::uint8_t {
  Chart,              // kept in the model: a chart inside a sheet (its chart substream)
  ChartSheet,         // kept in the model: a sheet that is a chart, its chart the sheet's first
  Picture,            // pictures and OLE objects
  TextBox,
  Shape,              // lines, rectangles, ovals, arcs, polygons, groups, drawn art
  FormControl,        // buttons, check boxes, option buttons, lists, spinners, scroll bars, ...
  MacroSheet,         // an Excel 4 macro sheet: its cells are kept as a worksheet's
  DialogSheet,        // an Excel 5 dialog sheet: kept as a worksheet
  VisualBasic,        // a VBA project or Visual Basic modules
  PivotTable,
  ConditionalFormat,  // kept in the model (BIFF8): one per range list with its rules
  ConditionalFormat12,  // an Excel 2007 one (colour scale, data bar, icon set, ...)
  DataValidation,      // kept in the model: one per rule
  AutoFilter,          // kept in the model
  SheetProtection,     // kept in the model
  WorkbookProtection,  // kept in the model
  Scenario,
  CustomView,
  Comment,    // kept in the model
  Hyperlink,  // kept in the model
  kCount
};

inline constexpr std::size_t kContentKinds = static_cast<std::size_t>(ContentKind::kCount);

class ContentTally {
 public:
  void add(ContentKind kind, std::uint32_t n = 1) {
    std::uint32_t& count = counts_[static_cast<std::size_t>(kind)];
    count = n > std::numeric_limits<std::uint32_t>::max() - count ? std::numeric_limits<std::uint32_t>::max() : count + n;
  }
  std::uint32_t count(ContentKind kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  bool empty() const {
    for (std::uint32_t n : counts_) {
      if (n != 0) return false;
    }
    return true;
  }
  bool operator==(const ContentTally&) const = default;

 private:
  std::array<std::uint32_t, kContentKinds> counts_{};
};

}  // namespace qvorn::model
