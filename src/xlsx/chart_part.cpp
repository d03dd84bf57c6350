// A chart as DrawingML: one plot element per chart group (barChart, lineChart, ...; their
// 3-D forms where the group is 3-D), its series with their references and cached values,
// the axes the groups share by id, the title and the legend.

#include "xlsx/chart_part.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "formula/cell_formula.h"
#include "model/chart_names.h"
#include "model/palette.h"
#include "platform/xmldom/xml_number.h"
#include "xlsx/drawingml_fill.h"
#include "xlsx/formula_spelling.h"

namespace qvorn::xlsx {

namespace {

constexpr std::string_view kChartNamespace = "http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr std::string_view kDrawingNamespace = "http://schemas.openxmlformats.org/drawingml/2006/main";

using model::ChartType;

void valueElement(xmldom::XmlWriter& out, std::string_view name, std::string_view value) {
  out.startElement(name);
  out.attribute("val", value);
  out.endElement();
}
void valueElement(xmldom::XmlWriter& out, std::string_view name, std::int32_t value) {
  out.startElement(name);
  out.attribute("val", value);
  out.endElement();
}
void flagElement(xmldom::XmlWriter& out, std::string_view name, bool value) { valueElement(out, name, value ? "1" : "0"); }

// A line's width in EMU for the binary format's four weights.
std::int32_t lineWidth(std::int16_t weight) {
  switch (weight) {
    case -1: return 3175;
    case 1: return 19050;
    case 2: return 28575;
    default: return 9525;
  }
}

std::string_view dashName(std::uint16_t pattern) {
  switch (pattern) {
    case 1: return "dash";
    case 2: return "sysDot";
    case 3: return "dashDot";
    case 4: return "lgDashDotDot";
    default: return "solid";
  }
}

bool hasShapeProperties(const model::CChartFormat& f) {
  return (f.hasFill && (!f.fillColor.automatic || f.fillPattern == 0)) ||
         (f.hasLine && (!f.lineColor.automatic || f.linePattern == 5 || f.linePattern != 0 || f.lineWeight != 0));
}

// spPr: the fill and the line as the formats set them; automatic parts are left to the
// reading program.
void writeShapeProperties(xmldom::XmlWriter& out, const model::CChartFormat& f, bool filled) {
  if (!hasShapeProperties(f)) return;
  out.startElement("c:spPr");
  if (filled && f.hasFill) {
    if (f.fillPattern == 0) {
      out.emptyElement("a:noFill");
    } else if (!f.fillColor.automatic) {
      solidFill(out, f.fillColor.rgb);
    }
  }
  if (f.hasLine) {
    out.startElement("a:ln");
    if (f.linePattern != 5) out.attribute("w", lineWidth(f.lineWeight));
    if (f.linePattern == 5) {
      out.emptyElement("a:noFill");
    } else {
      if (!f.lineColor.automatic) solidFill(out, f.lineColor.rgb);
      if (f.linePattern != 0 && f.linePattern < 5) {
        out.startElement("a:prstDash");
        out.attribute("val", dashName(f.linePattern));
        out.endElement();
      }
    }
    out.endElement();
  }
  out.endElement();
}

std::string_view markerName(std::uint16_t marker) {
  static constexpr std::string_view kNames[] = {"none", "square", "diamond", "triangle", "x",
                                                 "star", "dash",   "dash",    "circle",   "plus"};
  return marker < std::size(kNames) ? kNames[marker] : "auto";
}

void writeMarker(xmldom::XmlWriter& out, const model::CChartFormat& f) {
  if (!f.hasMarker) return;
  out.startElement("c:marker");
  valueElement(out, "c:symbol", markerName(f.marker));
  if (f.marker != 0) {
    std::int32_t points = static_cast<std::int32_t>(std::clamp<std::uint32_t>(f.markerSize / 20, 2, 72));
    valueElement(out, "c:size", points);
    if (!f.markerAutomatic) {
      out.startElement("c:spPr");
      if (!f.markerFill.automatic) solidFill(out, f.markerFill.rgb);
      if (!f.markerLine.automatic) {
        out.startElement("a:ln");
        solidFill(out, f.markerLine.rgb);
        out.endElement();
      }
      out.endElement();
    }
  }
  out.endElement();
}

void writeLabelFlags(xmldom::XmlWriter& out, const model::CDataLabels& l) {
  flagElement(out, "c:showLegendKey", false);
  flagElement(out, "c:showVal", l.value);
  flagElement(out, "c:showCatName", l.category);
  flagElement(out, "c:showSerName", l.seriesName);
  flagElement(out, "c:showPercent", l.percent);
  flagElement(out, "c:showBubbleSize", l.bubbleSize);
}

// What the writer of one chart needs besides the chart: the workbook for the formulas'
// texts and number formats, and the sheets as the package names them.
class ChartWriter {
 public:
  ChartWriter(const CWorkbook& workbook, const model::CChart& chart, xmldom::XmlWriter& out)
      : book_(workbook), spelling_(workbook), out_(out) {
    // A reference without a sheet is to the sheet that shows the chart; a chart sheet has no cells.
    for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) {
      const model::CWorksheet& sheet = workbook.Worksheets.at(i);
      bool own = !sheet.Charts.empty() && &chart >= sheet.Charts.data() && &chart < sheet.Charts.data() + sheet.Charts.size();
      if (own && !(sheet.SheetType == 2 && &chart == sheet.Charts.data())) owner_ = i;
    }
  }

  void write(const model::CChart& chart) {
    out_.startElement("c:chartSpace");
    out_.attribute("xmlns:c", kChartNamespace);
    out_.attribute("xmlns:a", kDrawingNamespace);
    out_.attribute("xmlns:r", kRelationshipsNamespace);
    flagElement(out_, "c:roundedCorners", false);
    out_.startElement("c:chart");
    if (chart.title.present) writeTitle(shownTitle(chart));
    flagElement(out_, "c:autoTitleDeleted", !chart.title.present);
    bool threeD = std::any_of(chart.groups.begin(), chart.groups.end(), [](const auto& g) { return g.threeD; });
    if (threeD) writeView3D(chart.view3D);
    out_.startElement("c:plotArea");
    out_.emptyElement("c:layout");
    for (std::size_t i = 0; i < chart.groups.size(); ++i) writeGroup(chart, i);
    writeAxes(chart);
    out_.endElement();
    if (chart.legend.present) writeLegend(chart.legend);
    flagElement(out_, "c:plotVisOnly", chart.plotVisibleOnly);
    out_.endElement();
    out_.endElement();
  }

 private:
  // The package's text of a reference; nothing where the package cannot hold it.
  std::optional<std::string> reference(const std::vector<std::uint8_t>& tokens) const {
    if (tokens.empty()) return std::nullopt;
    std::string decoded = formula::chartFormula(book_, tokens);
    if (decoded.empty() || formula::isUndecoded(decoded)) return std::nullopt;
    std::optional<std::string> text = spelling_.spell(decoded, owner_);
    // A reference the package cannot resolve to a sheet's cells is left to the cache.
    if (text && text->find('!') == std::string::npos) return std::nullopt;
    return text;
  }

  void formulaElement(const std::string& text) {
    out_.startElement("c:f");
    ooxmlTextValue(out_, text);
    out_.endElement();
  }

  void writeRichText(const std::string& text) {
    out_.startElement("c:rich");
    out_.emptyElement("a:bodyPr");
    out_.startElement("a:p");
    out_.startElement("a:r");
    out_.startElement("a:t");
    ooxmlTextValue(out_, text);
    out_.endElement();
    out_.endElement();
    out_.endElement();
    out_.endElement();
  }

  // A text linked to a cell (its text the cache), else the text itself.
  void writeStringReference(const std::string& formulaText, const std::string& cached) {
    out_.startElement("c:strRef");
    formulaElement(formulaText);
    out_.startElement("c:strCache");
    valueElement(out_, "c:ptCount", 1);
    out_.startElement("c:pt");
    out_.attribute("idx", 0);
    out_.startElement("c:v");
    ooxmlTextValue(out_, cached);
    out_.endElement();
    out_.endElement();
    out_.endElement();
    out_.endElement();
  }

  void writeTitle(const model::CChartText& title) {
    out_.startElement("c:title");
    std::optional<std::string> linked = reference(title.formula);
    if (linked) {
      out_.startElement("c:tx");
      writeStringReference(*linked, title.text);
      out_.endElement();
    } else if (!title.text.empty()) {
      out_.startElement("c:tx");
      writeRichText(title.text);
      out_.endElement();
    }
    flagElement(out_, "c:overlay", false);
    out_.endElement();
  }

  // A title the program makes shows the one series' name, or "Chart Title" for several; the
  // package gets that text, as it shows.
  static model::CChartText shownTitle(const model::CChart& chart) {
    model::CChartText title = chart.title;
    if (!title.automatic || !title.text.empty() || !title.formula.empty()) return title;
    const model::CChartSeries* only = nullptr;
    std::size_t count = 0;
    for (const model::CChartSeries& s : chart.series) {
      if (s.auxiliary) continue;
      only = &s;
      ++count;
    }
    if (count == 1 && only->name.present) {
      title.text = only->name.text;
      title.formula = only->name.formula;
    } else {
      title.text = "Chart Title";
    }
    return title;
  }

  void writeView3D(const model::CChart3D& v) {
    out_.startElement("c:view3D");
    valueElement(out_, "c:rotX", static_cast<std::int32_t>(std::clamp<std::int16_t>(v.elevation, -90, 90)));
    valueElement(out_, "c:hPercent", static_cast<std::int32_t>(std::clamp<std::uint16_t>(v.heightPercent, 5, 500)));
    valueElement(out_, "c:rotY", static_cast<std::int32_t>(v.rotation % 360));
    valueElement(out_, "c:depthPercent", static_cast<std::int32_t>(std::clamp<std::uint16_t>(v.depthPercent, 20, 2000)));
    flagElement(out_, "c:rAngAx", v.rightAngleAxes);
    if (!v.rightAngleAxes) valueElement(out_, "c:perspective", static_cast<std::int32_t>(std::min<std::uint16_t>(v.perspective * 2, 240)));
    out_.endElement();
  }

  static std::string_view plotElement(const model::CChartGroup& g) {
    switch (g.type) {
      case ChartType::Bar: return g.threeD ? "c:bar3DChart" : "c:barChart";
      case ChartType::Line: return g.threeD ? "c:line3DChart" : "c:lineChart";
      case ChartType::Area: case ChartType::Surface: return g.threeD ? "c:area3DChart" : "c:areaChart";
      case ChartType::Pie: return g.threeD ? "c:pie3DChart" : "c:pieChart";
      case ChartType::Doughnut: return "c:doughnutChart";
      case ChartType::Scatter: return "c:scatterChart";
      case ChartType::Bubble: return "c:bubbleChart";
      case ChartType::Radar: case ChartType::FilledRadar: return "c:radarChart";
    }
    return "c:barChart";
  }

  static bool hasAxes(const model::CChartGroup& g) { return g.type != ChartType::Pie && g.type != ChartType::Doughnut; }
  static bool xyGroup(const model::CChartGroup& g) { return g.type == ChartType::Scatter || g.type == ChartType::Bubble; }
  // A 3-D group that is not clustered stands its series one behind the other, along a series axis.
  static bool depthAxis(const model::CChart& chart, const model::CChartGroup& g) {
    if (!g.threeD || g.type == ChartType::Pie) return false;
    return std::any_of(chart.axes.begin(), chart.axes.end(),
                       [&](const model::CChartAxis& a) { return a.kind == model::ChartAxisKind::Series && a.secondary == g.secondaryAxes; });
  }

  // Axis ids: 10 + side for the category (or x) axis, 20 + side for values, 30 + side for series.
  static std::int32_t axisId(model::ChartAxisKind kind, bool secondary) {
    return 10 * (static_cast<std::int32_t>(kind) + 1) + (secondary ? 1 : 0);
  }

  void writeGroup(const model::CChart& chart, std::size_t index) {
    const model::CChartGroup& g = chart.groups[index];
    std::string_view element = plotElement(g);
    out_.startElement(element);
    bool bar = g.type == ChartType::Bar;
    if (bar) valueElement(out_, "c:barDir", g.horizontal ? "bar" : "col");
    if (g.type == ChartType::Scatter) valueElement(out_, "c:scatterStyle", "lineMarker");
    if (g.type == ChartType::Radar || g.type == ChartType::FilledRadar) {
      valueElement(out_, "c:radarStyle", g.type == ChartType::FilledRadar ? "filled" : "marker");
    }
    bool grouped = bar || g.type == ChartType::Line || g.type == ChartType::Area || g.type == ChartType::Surface;
    if (grouped) {
      std::string_view grouping = model::chartGroupingName(g);
      if (g.threeD && bar && !depthAxis(chart, g) && grouping == "clustered") grouping = "clustered";
      if (g.threeD && depthAxis(chart, g) && g.grouping == model::ChartGrouping::Standard) grouping = "standard";
      valueElement(out_, "c:grouping", grouping);
    }
    flagElement(out_, "c:varyColors", g.varyColors);
    // The series in their drawing order, numbered in it.
    std::vector<std::size_t> drawn;
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
      if (chart.series[i].group == index && !chart.series[i].auxiliary) drawn.push_back(i);
    }
    std::stable_sort(drawn.begin(), drawn.end(),
                     [&](std::size_t a, std::size_t b) { return chart.series[a].plotOrder < chart.series[b].plotOrder; });
    std::uint32_t order = 0;
    for (std::size_t i : drawn) writeSeries(g, chart.series[i], static_cast<std::uint32_t>(i), order++);
    if (g.labels.any()) {
      out_.startElement("c:dLbls");
      writeLabelFlags(out_, g.labels);
      out_.endElement();
    }
    if (bar) {
      valueElement(out_, "c:gapWidth", static_cast<std::int32_t>(std::min<std::uint16_t>(g.gapWidth, 500)));
      if (!g.threeD) {
        std::int32_t overlap = g.grouping == model::ChartGrouping::Standard ? std::clamp<std::int32_t>(-g.overlap, -100, 100) : 100;
        if (overlap != 0) valueElement(out_, "c:overlap", overlap);
      }
    }
    if (g.type == ChartType::Line && !g.threeD) flagElement(out_, "c:marker", true);
    if (g.type == ChartType::Pie && !g.threeD) valueElement(out_, "c:firstSliceAng", static_cast<std::int32_t>(g.firstSliceAngle % 361));
    if (g.type == ChartType::Doughnut) {
      valueElement(out_, "c:firstSliceAng", static_cast<std::int32_t>(g.firstSliceAngle % 361));
      valueElement(out_, "c:holeSize", static_cast<std::int32_t>(std::clamp<std::uint16_t>(g.holeSize, 10, 90)));
    }
    if (g.type == ChartType::Bubble) {
      valueElement(out_, "c:bubbleScale", static_cast<std::int32_t>(std::min<std::uint16_t>(g.bubbleScale, 300)));
    }
    if (hasAxes(g)) {
      bool secondary = g.secondaryAxes;
      valueElement(out_, "c:axId", axisId(model::ChartAxisKind::Category, secondary));
      valueElement(out_, "c:axId", axisId(model::ChartAxisKind::Value, secondary));
      if (g.threeD && g.type != ChartType::Bar) {
        valueElement(out_, "c:axId", axisId(model::ChartAxisKind::Series, secondary));
      } else if (g.threeD && depthAxis(chart, g)) {
        valueElement(out_, "c:axId", axisId(model::ChartAxisKind::Series, secondary));
      }
    }
    out_.endElement();
  }

  // A series' values or categories: a reference with its cache, or, where the package
  // cannot hold the reference, the cached values alone.
  void writeData(std::string_view element, const std::vector<std::uint8_t>& tokens,
                 const std::vector<model::CChartCacheValue>& cache, std::uint16_t count, bool text) {
    std::optional<std::string> ref = reference(tokens);
    if (!ref && cache.empty()) return;
    std::size_t points = count;
    for (const model::CChartCacheValue& v : cache) points = std::max<std::size_t>(points, v.index + std::size_t{1});
    out_.startElement(element);
    if (ref) {
      out_.startElement(text ? "c:strRef" : "c:numRef");
      formulaElement(*ref);
    } else {
      out_.startElement(text ? "c:strLit" : "c:numLit");
    }
    if (ref) out_.startElement(text ? "c:strCache" : "c:numCache");
    if (!text) {
      out_.startElement("c:formatCode");
      out_.text("General");
      out_.endElement();
    }
    valueElement(out_, "c:ptCount", static_cast<std::int32_t>(points));
    std::int32_t last = -1;
    for (const model::CChartCacheValue& v : cache) {
      if (static_cast<std::int32_t>(v.index) == last) continue;  // the first of repeated points
      if (v.isText && !text) continue;  // a number cache holds numbers only
      last = v.index;
      out_.startElement("c:pt");
      out_.attribute("idx", static_cast<std::int32_t>(v.index));
      out_.startElement("c:v");
      if (v.isText) {
        ooxmlTextValue(out_, v.text);
      } else {
        std::string number;
        xmldom::appendDouble(number, v.number);
        out_.text(number);
      }
      out_.endElement();
      out_.endElement();
    }
    if (ref) out_.endElement();
    out_.endElement();
    out_.endElement();
  }

  void writeSeries(const model::CChartGroup& g, const model::CChartSeries& s, std::uint32_t index, std::uint32_t order) {
    out_.startElement("c:ser");
    valueElement(out_, "c:idx", static_cast<std::int32_t>(index));
    valueElement(out_, "c:order", static_cast<std::int32_t>(order));
    if (s.name.present) {
      out_.startElement("c:tx");
      std::optional<std::string> linked = reference(s.name.formula);
      if (linked) {
        writeStringReference(*linked, s.name.text);
      } else {
        out_.startElement("c:v");
        ooxmlTextValue(out_, s.name.text);
        out_.endElement();
      }
      out_.endElement();
    }
    bool lined = g.type == ChartType::Line || g.type == ChartType::Scatter || g.type == ChartType::Radar;
    model::CChartFormat look = s.format;
    // What the series does not set, its group's format does.
    if (!look.hasLine && g.seriesFormat.hasLine) {
      look.hasLine = true;
      look.lineColor = g.seriesFormat.lineColor;
      look.linePattern = g.seriesFormat.linePattern;
      look.lineWeight = g.seriesFormat.lineWeight;
    }
    if (!look.hasMarker && g.seriesFormat.hasMarker) {
      look.hasMarker = true;
      look.marker = g.seriesFormat.marker;
      look.markerAutomatic = g.seriesFormat.markerAutomatic;
      look.markerLine = g.seriesFormat.markerLine;
      look.markerFill = g.seriesFormat.markerFill;
      look.markerSize = g.seriesFormat.markerSize;
    }
    writeShapeProperties(out_, lined && !g.threeD ? withSeriesLine(look, index) : look, !lined || g.threeD);
    if (g.type == ChartType::Bar || g.type == ChartType::Bubble) flagElement(out_, "c:invertIfNegative", false);
    bool marked = (g.type == ChartType::Line && !g.threeD) || g.type == ChartType::Scatter || g.type == ChartType::Radar;
    if (marked) writeMarker(out_, look);
    bool pie = g.type == ChartType::Pie || g.type == ChartType::Doughnut;
    if (pie && s.format.explosion != 0) valueElement(out_, "c:explosion", static_cast<std::int32_t>(std::min<std::uint16_t>(s.format.explosion, 400)));
    for (const model::CChartPointFormat& p : s.points) {
      if (!hasShapeProperties(p.format) && !(pie && p.format.explosion != 0) && !(marked && p.format.hasMarker)) continue;
      out_.startElement("c:dPt");
      valueElement(out_, "c:idx", static_cast<std::int32_t>(p.point));
      if (g.type == ChartType::Bar || g.type == ChartType::Bubble) flagElement(out_, "c:invertIfNegative", false);
      if (marked) writeMarker(out_, p.format);
      if (g.type == ChartType::Bubble) flagElement(out_, "c:bubble3D", false);
      if (pie && p.format.explosion != 0) valueElement(out_, "c:explosion", static_cast<std::int32_t>(std::min<std::uint16_t>(p.format.explosion, 400)));
      writeShapeProperties(out_, p.format, !lined || g.threeD);
      out_.endElement();
    }
    if (s.labels.any()) {
      out_.startElement("c:dLbls");
      writeLabelFlags(out_, s.labels);
      out_.endElement();
    }
    if (xyGroup(g)) {
      writeData("c:xVal", s.categories, s.categoryCache, s.categoryCount, s.textCategories);
      writeData("c:yVal", s.values, s.valueCache, s.valueCount, false);
      if (g.type == ChartType::Bubble) {
        writeData("c:bubbleSize", s.bubbleSizes, {}, s.valueCount, false);
        flagElement(out_, "c:bubble3D", false);
      }
    } else {
      writeData("c:cat", s.categories, s.categoryCache, s.categoryCount, s.textCategories);
      writeData("c:val", s.values, s.valueCache, s.valueCount, false);
    }
    if (g.type == ChartType::Line || g.type == ChartType::Scatter) flagElement(out_, "c:smooth", s.smooth);
    out_.endElement();
  }

  // A line the program colours: the colour the binary format's programs give the series
  // (palette entries 32 to 39 in turn), written out, since readers of the package would
  // otherwise draw no line at all.
  static model::CChartFormat withSeriesLine(const model::CChartFormat& f, std::uint32_t series) {
    if (f.hasLine && (!f.lineColor.automatic || f.linePattern == 5)) return f;
    model::CChartFormat lined = f;
    std::int32_t colorRef = model::ColorPalette::instance().entry(static_cast<std::int32_t>(24 + series % 8));
    lined.hasLine = true;
    lined.lineColor.automatic = false;
    lined.lineColor.rgb = (static_cast<std::uint32_t>(colorRef & 0xFF) << 16) | (static_cast<std::uint32_t>(colorRef) & 0xFF00) |
                          ((static_cast<std::uint32_t>(colorRef) >> 16) & 0xFF);
    if (!f.hasLine) lined.lineWeight = 1;
    return lined;
  }

  const model::CChartAxis* findAxis(const model::CChart& chart, model::ChartAxisKind kind, bool secondary) const {
    for (const model::CChartAxis& a : chart.axes) {
      if (a.kind == kind && a.secondary == secondary) return &a;
    }
    return nullptr;
  }

  void writeAxes(const model::CChart& chart) {
    for (bool secondary : {false, true}) {
      const model::CChartGroup* first = nullptr;
      bool depth = false;
      for (const model::CChartGroup& g : chart.groups) {
        if (!hasAxes(g) || g.secondaryAxes != secondary) continue;
        if (first == nullptr) first = &g;
        if ((g.threeD && g.type != ChartType::Bar) || depthAxis(chart, g)) depth = true;
      }
      if (first == nullptr) continue;
      bool xy = xyGroup(*first);
      bool horizontal = first->type == ChartType::Bar && first->horizontal;
      static const model::CChartAxis kDefault;
      auto axisOf = [&](model::ChartAxisKind kind) {
        const model::CChartAxis* a = findAxis(chart, kind, secondary);
        return a != nullptr ? *a : kDefault;
      };
      std::string_view categoryPosition = horizontal ? (secondary ? "r" : "l") : (secondary ? "t" : "b");
      std::string_view valuePosition = horizontal ? (secondary ? "t" : "b") : (secondary ? "r" : "l");
      writeAxis(xy ? "c:valAx" : "c:catAx", axisOf(model::ChartAxisKind::Category), model::ChartAxisKind::Category,
                secondary, categoryPosition, model::ChartAxisKind::Value, xy, first->type);
      writeAxis("c:valAx", axisOf(model::ChartAxisKind::Value), model::ChartAxisKind::Value, secondary, valuePosition,
                model::ChartAxisKind::Category, true, first->type);
      if (depth) {
        writeAxis("c:serAx", axisOf(model::ChartAxisKind::Series), model::ChartAxisKind::Series, secondary, "b",
                  model::ChartAxisKind::Value, false, first->type);
      }
    }
  }

  void writeAxis(std::string_view element, const model::CChartAxis& a, model::ChartAxisKind kind, bool secondary,
                 std::string_view position, model::ChartAxisKind crossKind, bool values, ChartType type) {
    out_.startElement(element);
    valueElement(out_, "c:axId", axisId(kind, secondary));
    out_.startElement("c:scaling");
    if (values && a.hasScale && a.logarithmic) valueElement(out_, "c:logBase", 10);
    valueElement(out_, "c:orientation", a.reversed ? "maxMin" : "minMax");
    if (values && a.hasScale && !a.autoMax && std::isfinite(a.max)) numberElement("c:max", a.max);
    if (values && a.hasScale && !a.autoMin && std::isfinite(a.min)) numberElement("c:min", a.min);
    out_.endElement();
    flagElement(out_, "c:delete", a.labelPosition == 0 && a.majorTick == 0 && !a.majorGridlines && secondary);
    valueElement(out_, "c:axPos", position);
    if (a.majorGridlines) out_.emptyElement("c:majorGridlines");
    if (a.minorGridlines) out_.emptyElement("c:minorGridlines");
    if (a.title.present) writeTitle(a.title);
    if (values || kind != model::ChartAxisKind::Series) {
      out_.startElement("c:numFmt");
      std::string code = a.hasNumberFormat ? book_.NumberFormats.textAt(a.numberFormat) : std::string();
      ooxmlAttribute(out_, "formatCode", code.empty() ? std::string_view("General") : std::string_view(code));
      out_.attribute("sourceLinked", a.hasNumberFormat ? "0" : "1");
      out_.endElement();
    }
    valueElement(out_, "c:majorTickMark", tickName(a.majorTick));
    valueElement(out_, "c:minorTickMark", tickName(a.minorTick));
    valueElement(out_, "c:tickLblPos", labelPositionName(a.labelPosition));
    valueElement(out_, "c:crossAx", axisId(crossKind, secondary));
    if (!a.autoCross && a.hasScale && values && std::isfinite(a.crossesAt)) {
      numberElement("c:crossesAt", a.crossesAt);
    } else {
      valueElement(out_, "c:crosses", secondary && kind == model::ChartAxisKind::Value ? "max" : "autoZero");
    }
    if (element == "c:valAx") {
      valueElement(out_, "c:crossBetween", type == ChartType::Scatter || type == ChartType::Bubble ? "midCat" : "between");
      if (a.hasScale && !a.autoMajor && a.majorUnit > 0 && std::isfinite(a.majorUnit)) numberElement("c:majorUnit", a.majorUnit);
      if (a.hasScale && !a.autoMinor && a.minorUnit > 0 && std::isfinite(a.minorUnit)) numberElement("c:minorUnit", a.minorUnit);
    } else if (element == "c:catAx") {
      flagElement(out_, "c:auto", true);
      valueElement(out_, "c:lblAlgn", "ctr");
      valueElement(out_, "c:lblOffset", 100);
    }
    out_.endElement();
  }

  void numberElement(std::string_view name, double value) {
    out_.startElement(name);
    out_.attribute("val", value);
    out_.endElement();
  }

  static std::string_view tickName(std::uint8_t tick) {
    switch (tick) {
      case 0: return "none";
      case 1: return "in";
      case 3: return "cross";
      default: return "out";
    }
  }
  static std::string_view labelPositionName(std::uint8_t position) {
    switch (position) {
      case 0: return "none";
      case 1: return "low";
      case 2: return "high";
      default: return "nextTo";
    }
  }

  void writeLegend(const model::CChartLegend& legend) {
    static constexpr std::string_view kPositions[] = {"b", "tr", "t", "r", "l"};
    out_.startElement("c:legend");
    valueElement(out_, "c:legendPos", legend.position < std::size(kPositions) ? kPositions[legend.position] : "r");
    flagElement(out_, "c:overlay", false);
    out_.endElement();
  }

  const CWorkbook& book_;
  FormulaSpelling spelling_;
  xmldom::XmlWriter& out_;
  std::optional<std::size_t> owner_;
};

}  // namespace

void writeChartPart(PackageContext& context, std::string_view partName, const model::CChart& chart) {
  writeXmlPart(context, partName, [&](xmldom::XmlWriter& out) { ChartWriter(context.workbook, chart, out).write(chart); });
}

}  // namespace qvorn::xlsx
