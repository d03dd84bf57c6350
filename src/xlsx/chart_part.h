#pragma once

// A chart as a DrawingML chart part (xl/charts/chartN.xml). The drawing that shows it,
// a sheet's or a chart sheet's, refers to the part through its relationships.

#include <string_view>

#include "model/chart.h"
#include "xlsx/package_context.h"

namespace qvorn::xlsx {

void writeChartPart(PackageContext& context, std::string_view partName, const model::CChart& chart);

}  // namespace qvorn::xlsx
