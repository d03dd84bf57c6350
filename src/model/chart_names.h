#pragma once

// The names a chart's parts go by outside the binary records (the dump, Python, the
// DrawingML writer): DrawingML's own words.

#include <string_view>

#include "model/chart.h"

namespace qvorn::model {

// "column" and "bar" for the two directions of a bar chart group, else "line", "area",
// "pie", "doughnut", "scatter", "bubble", "radar", "filledRadar", "surface".
inline std::string_view chartTypeName(const CChartGroup& g) {
  switch (g.type) {
    case ChartType::Bar: return g.horizontal ? "bar" : "column";
    case ChartType::Line: return "line";
    case ChartType::Area: return "area";
    case ChartType::Pie: return "pie";
    case ChartType::Doughnut: return "doughnut";
    case ChartType::Scatter: return "scatter";
    case ChartType::Bubble: return "bubble";
    case ChartType::Radar: return "radar";
    case ChartType::FilledRadar: return "filledRadar";
    case ChartType::Surface: return "surface";
  }
  return "column";
}

// "clustered" (bars) or "standard" (the others), "stacked", "percentStacked".
inline std::string_view chartGroupingName(const CChartGroup& g) {
  switch (g.grouping) {
    case ChartGrouping::Stacked: return "stacked";
    case ChartGrouping::PercentStacked: return "percentStacked";
    case ChartGrouping::Standard: break;
  }
  return g.type == ChartType::Bar ? "clustered" : "standard";
}

inline std::string_view chartAxisKindName(ChartAxisKind kind) {
  switch (kind) {
    case ChartAxisKind::Category: return "category";
    case ChartAxisKind::Value: return "value";
    case ChartAxisKind::Series: return "series";
  }
  return "category";
}

// LEGEND's position: "bottom", "corner", "top", "right", "left", else "floating".
inline std::string_view legendPositionName(std::uint8_t position) {
  switch (position) {
    case 0: return "bottom";
    case 1: return "corner";
    case 2: return "top";
    case 3: return "right";
    case 4: return "left";
    default: return "floating";
  }
}

}  // namespace qvorn::model
