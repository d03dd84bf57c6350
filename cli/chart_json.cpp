#include "chart_json.h"

#include "cell_text.h"
#include "formula/cell_formula.h"
#include "model/chart_names.h"
#include "platform/text/codepage.h"

namespace qvorn::cli {

namespace {

void key(std::string& out, bool& first, std::string_view name) {
  if (!first) out += ", ";
  first = false;
  appendJsonString(out, name);
  out += ": ";
}

void ansi(std::string& out, const std::string& text) { appendJsonString(out, text::ansiToUtf8(text)); }

// A title or a series' name: its text and the formula it is linked to (empty for none).
void appendText(std::string& out, const CWorkbook& book, const model::CChartText& t) {
  out += "{\"present\": ";
  out += t.present ? "1" : "0";
  out += ", \"text\": ";
  ansi(out, t.text);
  out += ", \"formula\": ";
  appendJsonString(out, text::ansiToUtf8(formula::chartFormula(book, t.formula)));
  out += '}';
}

void appendCache(std::string& out, const std::vector<model::CChartCacheValue>& cache) {
  out += '[';
  for (std::size_t i = 0; i < cache.size(); ++i) {
    if (i) out += ", ";
    out += '[' + std::to_string(cache[i].index) + ", ";
    if (cache[i].isText) {
      ansi(out, cache[i].text);
    } else {
      appendJsonNumber(out, cache[i].number);
    }
    out += ']';
  }
  out += ']';
}

void appendSeries(std::string& out, const CWorkbook& book, const model::CChartSeries& s) {
  bool first = true;
  out += '{';
  key(out, first, "name");
  appendText(out, book, s.name);
  for (auto [name, tokens] : {std::pair{"values", &s.values}, std::pair{"categories", &s.categories},
                              std::pair{"bubble_sizes", &s.bubbleSizes}}) {
    key(out, first, name);
    appendJsonString(out, text::ansiToUtf8(formula::chartFormula(book, *tokens)));
  }
  key(out, first, "group");
  out += std::to_string(s.group);
  key(out, first, "auxiliary");
  out += s.auxiliary ? "1" : "0";
  key(out, first, "value_cache");
  appendCache(out, s.valueCache);
  key(out, first, "category_cache");
  appendCache(out, s.categoryCache);
  key(out, first, "line_color");
  out += s.format.hasLine && !s.format.lineColor.automatic ? std::to_string(s.format.lineColor.rgb) : "-1";
  key(out, first, "fill_color");
  out += s.format.hasFill && !s.format.fillColor.automatic ? std::to_string(s.format.fillColor.rgb) : "-1";
  key(out, first, "marker");
  out += s.format.hasMarker ? std::to_string(s.format.marker) : "-1";
  key(out, first, "labels");
  out += std::to_string((s.labels.value ? 1 : 0) | (s.labels.percent ? 2 : 0) | (s.labels.category ? 4 : 0) |
                        (s.labels.seriesName ? 8 : 0) | (s.labels.bubbleSize ? 16 : 0));
  key(out, first, "point_formats");
  out += std::to_string(s.points.size());
  out += '}';
}

void appendAxis(std::string& out, const CWorkbook& book, const model::CChartAxis& a) {
  bool first = true;
  out += '{';
  key(out, first, "kind");
  appendJsonString(out, model::chartAxisKindName(a.kind));
  key(out, first, "secondary");
  out += a.secondary ? "1" : "0";
  if (a.hasScale) {
    for (auto [name, automatic, value] : {std::tuple{"min", a.autoMin, a.min}, std::tuple{"max", a.autoMax, a.max},
                                          std::tuple{"major_unit", a.autoMajor, a.majorUnit},
                                          std::tuple{"minor_unit", a.autoMinor, a.minorUnit}}) {
      key(out, first, name);
      if (automatic) {
        out += "null";
      } else {
        appendJsonNumber(out, value);
      }
    }
    key(out, first, "logarithmic");
    out += a.logarithmic ? "1" : "0";
  }
  key(out, first, "reversed");
  out += a.reversed ? "1" : "0";
  key(out, first, "number_format");
  out += a.hasNumberFormat ? std::to_string(a.numberFormat) : "-1";
  key(out, first, "major_gridlines");
  out += a.majorGridlines ? "1" : "0";
  key(out, first, "minor_gridlines");
  out += a.minorGridlines ? "1" : "0";
  key(out, first, "major_tick");
  out += std::to_string(a.majorTick);
  key(out, first, "minor_tick");
  out += std::to_string(a.minorTick);
  key(out, first, "title");
  appendText(out, book, a.title);
  out += '}';
}

void appendChart(std::string& out, const CWorkbook& book, const model::CChart& chart) {
  bool first = true;
  out += '{';
  key(out, first, "groups");
  out += '[';
  for (std::size_t i = 0; i < chart.groups.size(); ++i) {
    const model::CChartGroup& g = chart.groups[i];
    if (i) out += ", ";
    out += "{\"type\": ";
    appendJsonString(out, model::chartTypeName(g));
    out += ", \"grouping\": ";
    appendJsonString(out, model::chartGroupingName(g));
    out += std::string(", \"three_d\": ") + (g.threeD ? "1" : "0") + ", \"secondary\": " + (g.secondaryAxes ? "1" : "0") +
           ", \"vary_colors\": " + (g.varyColors ? "1" : "0") + "}";
  }
  out += ']';
  key(out, first, "title");
  appendText(out, book, chart.title);
  key(out, first, "series");
  out += '[';
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    out += i ? ",\n      " : "\n      ";
    appendSeries(out, book, chart.series[i]);
  }
  out += ']';
  key(out, first, "axes");
  out += '[';
  for (std::size_t i = 0; i < chart.axes.size(); ++i) {
    if (i) out += ", ";
    appendAxis(out, book, chart.axes[i]);
  }
  out += ']';
  key(out, first, "legend");
  if (chart.legend.present) {
    appendJsonString(out, model::legendPositionName(chart.legend.position));
  } else {
    out += "null";
  }
  key(out, first, "extras");
  out += std::to_string(chart.extras);
  key(out, first, "records");
  out += std::to_string(chart.records.size());
  out += '}';
}

}  // namespace

void appendCharts(std::string& out, const CWorkbook& workbook, const model::CWorksheet& sheet) {
  out += ",\n   \"sheet_type\": " + std::to_string(sheet.SheetType);
  out += ",\n   \"charts\": [";
  for (std::size_t i = 0; i < sheet.Charts.size(); ++i) {
    out += i ? ",\n    " : "\n    ";
    appendChart(out, workbook, sheet.Charts[i]);
  }
  out += sheet.Charts.empty() ? "]" : "\n   ]";
}

}  // namespace qvorn::cli
