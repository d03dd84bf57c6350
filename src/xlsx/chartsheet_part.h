#pragma once

// A chart sheet: xl/chartsheets/sheetN.xml with its relationships, the drawing that shows
// its chart over the whole sheet (xl/drawings/drawingN.xml, one absolute anchor) and the
// chart part (xl/charts/chartsheetN.xml), N the sheet's number in the package.

#include <string>

#include "xlsx/package_context.h"

namespace qvorn::xlsx {

std::string chartSheetPartName(std::size_t number);    // "xl/chartsheets/sheetN.xml"
std::string chartSheetDrawingName(std::size_t number); // "xl/drawings/chartsheetN.xml"
std::string chartSheetChartName(std::size_t number);   // "xl/charts/chartsheetN.xml"

// The sheet at `sheetIndex` is a chart sheet (its plan says so): every part of it.
void writeChartSheetParts(PackageContext& context, std::size_t sheetIndex);

}  // namespace qvorn::xlsx
