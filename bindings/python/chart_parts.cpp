#include "chart_parts.h"

#include <mutex>

#include "formula/cell_formula.h"
#include "model/chart_names.h"

namespace qvorn::python {

namespace {

py::object text(std::string_view modelText) { return py::reinterpret_steal<py::object>(modelTextToPython(modelText)); }

// A reference's formula text, or None for none.
py::object formulaOf(const CWorkbook& book, const std::vector<std::uint8_t>& tokens) {
  if (tokens.empty()) return py::none();
  return text(formula::chartFormula(book, tokens));
}

py::list cacheOf(const std::vector<model::CChartCacheValue>& cache) {
  py::list values;
  for (const model::CChartCacheValue& v : cache) {
    values.append(py::make_tuple(v.index, v.isText ? text(v.text) : py::object(py::float_(v.number))));
  }
  return values;
}

py::dict groupOf(const model::CChartGroup& g) {
  py::dict d;
  d["type"] = std::string(model::chartTypeName(g));
  d["grouping"] = std::string(model::chartGroupingName(g));
  d["three_d"] = g.threeD;
  d["secondary_axes"] = g.secondaryAxes;
  d["vary_colors"] = g.varyColors;
  return d;
}

py::dict seriesOf(const CWorkbook& book, const model::CChartSeries& s) {
  py::dict d;
  d["name"] = s.name.present ? text(s.name.text) : py::none();
  d["name_formula"] = formulaOf(book, s.name.formula);
  d["values"] = formulaOf(book, s.values);
  d["categories"] = formulaOf(book, s.categories);
  d["bubble_sizes"] = formulaOf(book, s.bubbleSizes);
  d["value_cache"] = cacheOf(s.valueCache);
  d["category_cache"] = cacheOf(s.categoryCache);
  d["group"] = s.group;
  d["line_color"] = s.format.hasLine && !s.format.lineColor.automatic ? py::object(py::int_(s.format.lineColor.rgb)) : py::none();
  d["fill_color"] = s.format.hasFill && !s.format.fillColor.automatic ? py::object(py::int_(s.format.fillColor.rgb)) : py::none();
  return d;
}

py::dict axisOf(const CWorkbook& book, const model::CChartAxis& a) {
  py::dict d;
  d["kind"] = std::string(model::chartAxisKindName(a.kind));
  d["secondary"] = a.secondary;
  auto scale = [&](bool automatic, double value) { return a.hasScale && !automatic ? py::object(py::float_(value)) : py::none(); };
  d["min"] = scale(a.autoMin, a.min);
  d["max"] = scale(a.autoMax, a.max);
  d["major_unit"] = scale(a.autoMajor, a.majorUnit);
  d["logarithmic"] = a.logarithmic;
  d["number_format"] = a.hasNumberFormat ? text(book.NumberFormats.textAt(a.numberFormat)) : py::none();
  d["major_gridlines"] = a.majorGridlines;
  d["minor_gridlines"] = a.minorGridlines;
  d["title"] = a.title.present ? text(a.title.text) : py::none();
  return d;
}

}  // namespace

py::list chartsOf(const PySheet& s) {
  std::lock_guard lock(s.book->mutex);
  const CWorkbook& book = s.book->workbook();
  py::list charts;
  for (std::size_t i = 0; i < s.sheet->Charts.size(); ++i) {
    const model::CChart& chart = s.sheet->Charts[i];
    py::dict d;
    py::list groups, series, axes;
    for (const model::CChartGroup& g : chart.groups) groups.append(groupOf(g));
    for (const model::CChartSeries& one : chart.series) {
      if (!one.auxiliary) series.append(seriesOf(book, one));
    }
    for (const model::CChartAxis& a : chart.axes) axes.append(axisOf(book, a));
    if (!chart.groups.empty()) {
      d["type"] = std::string(model::chartTypeName(chart.groups.front()));
      d["grouping"] = std::string(model::chartGroupingName(chart.groups.front()));
      d["three_d"] = chart.groups.front().threeD;
    } else {
      d["type"] = py::none();
      d["grouping"] = py::none();
      d["three_d"] = false;
    }
    d["title"] = chart.title.present ? text(chart.title.text) : py::none();
    d["title_formula"] = formulaOf(book, chart.title.formula);
    d["legend"] = chart.legend.present ? py::object(py::str(std::string(model::legendPositionName(chart.legend.position)))) : py::none();
    d["chart_sheet"] = i == 0 && s.sheet->SheetType == 2;
    d["groups"] = groups;
    d["series"] = series;
    d["axes"] = axes;
    charts.append(d);
  }
  return charts;
}

}  // namespace qvorn::python
