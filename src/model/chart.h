#pragma once

// A chart: an embedded one (a chart drawing object of a sheet refers to it by index) or the
// one of a chart sheet. The model keeps what the writers need to draw it again: its chart
// groups (type, grouping, 3-D), series with their references as formula tokens (in the
// file's form, as cell formulas are kept; the writers make their text through the formula
// layer) and cached values, titles, axes, legend, data labels and formats. The records of
// the chart substream are kept too, so that a BIFF8 copy holds what the model does not
// describe.

#include <cstdint>
#include <string>
#include <vector>

namespace qvorn::model {

enum class ChartType : std::uint8_t { Bar, Line, Area, Pie, Doughnut, Scatter, Bubble, Radar, FilledRadar, Surface };
enum class ChartGrouping : std::uint8_t { Standard, Stacked, PercentStacked };

// A colour as the chart records give it; automatic: the program's choice.
struct CChartColor {
  bool automatic = true;
  std::uint32_t rgb = 0;  // 0xRRGGBB
  friend bool operator==(const CChartColor&, const CChartColor&) = default;
};

// The look of a series, a point, an axis line or gridlines (LINEFORMAT, AREAFORMAT,
// MARKERFORMAT); each part only when the records give it.
struct CChartFormat {
  bool hasLine = false;
  CChartColor lineColor;
  std::uint16_t linePattern = 0;  // 0 solid .. 4 dash-dot-dot, 5 none, 6..8 shades
  std::int16_t lineWeight = 0;    // -1 hairline, 0 narrow, 1 medium, 2 wide
  bool hasFill = false;
  CChartColor fillColor;
  std::uint16_t fillPattern = 1;  // 0 none, 1 solid, others patterned
  bool hasMarker = false;
  std::uint16_t marker = 0;  // 0 none, 1 square, 2 diamond, 3 triangle, 4 X, 5 star, 6 short bar, 7 long bar, 8 circle, 9 plus
  bool markerAutomatic = true;
  CChartColor markerLine, markerFill;
  std::uint32_t markerSize = 100;  // twips
  std::uint16_t explosion = 0;     // a pie slice's distance from the centre, percent
  friend bool operator==(const CChartFormat&, const CChartFormat&) = default;
};

// Which parts of a data label show.
struct CDataLabels {
  bool value = false, percent = false, category = false, seriesName = false, bubbleSize = false;
  bool any() const { return value || percent || category || seriesName || bubbleSize; }
  friend bool operator==(const CDataLabels&, const CDataLabels&) = default;
};

struct CChartPointFormat {
  std::uint16_t point = 0;
  CChartFormat format;
  CDataLabels labels;
  friend bool operator==(const CChartPointFormat&, const CChartPointFormat&) = default;
};

// One cached value of a series' values or categories, at its point's position.
struct CChartCacheValue {
  std::uint16_t index = 0;
  bool isText = false;
  double number = 0;
  std::string text;  // ANSI code page, as the model's other texts
  friend bool operator==(const CChartCacheValue&, const CChartCacheValue&) = default;
};

// A title or a text linked to cells: its literal text or its formula.
struct CChartText {
  bool present = false;
  std::string text;
  std::vector<std::uint8_t> formula;  // tokens; empty: the text alone
  bool automatic = false;  // the program makes the text (a one-series chart's title)
  friend bool operator==(const CChartText&, const CChartText&) = default;
};

struct CChartSeries {
  CChartText name;
  std::vector<std::uint8_t> values, categories, bubbleSizes;  // tokens; empty: none
  std::uint16_t valueCount = 0, categoryCount = 0;            // points as SERIES gives them
  bool textCategories = false;  // the categories are text (else numbers or dates)
  std::vector<CChartCacheValue> valueCache, categoryCache;
  std::uint16_t group = 0;        // index into CChart::groups
  std::uint16_t plotOrder = 0;    // where the series is drawn among its group's
  bool auxiliary = false;         // a trendline's or error bars' series, not drawn as data
  bool smooth = false;
  CChartFormat format;
  CDataLabels labels;
  std::vector<CChartPointFormat> points;
  friend bool operator==(const CChartSeries&, const CChartSeries&) = default;
};

// One chart group: the series drawn the same way on the same axes.
struct CChartGroup {
  ChartType type = ChartType::Bar;
  ChartGrouping grouping = ChartGrouping::Standard;
  bool horizontal = false;  // bars rather than columns
  bool threeD = false;
  bool secondaryAxes = false;
  bool varyColors = false;
  std::int16_t overlap = 0;     // bars: percent
  std::uint16_t gapWidth = 150; // bars: percent
  std::uint16_t firstSliceAngle = 0;  // pie and doughnut: degrees
  std::uint16_t holeSize = 0;         // doughnut: percent
  std::uint16_t bubbleScale = 100;
  std::uint16_t order = 0;  // the group's drawing order, as the series refer to it
  CDataLabels labels;
  CChartFormat seriesFormat;  // what every series of the group looks like unless it says otherwise
  friend bool operator==(const CChartGroup&, const CChartGroup&) = default;
};

enum class ChartAxisKind : std::uint8_t { Category, Value, Series };

struct CChartAxis {
  ChartAxisKind kind = ChartAxisKind::Category;
  bool secondary = false;
  // A value axis' scale; automatic parts are the program's choice.
  bool hasScale = false;
  double min = 0, max = 0, majorUnit = 0, minorUnit = 0, crossesAt = 0;
  bool autoMin = true, autoMax = true, autoMajor = true, autoMinor = true, autoCross = true;
  bool logarithmic = false, reversed = false;
  std::uint16_t numberFormat = 0;  // index into the workbook's number formats
  bool hasNumberFormat = false;
  bool majorGridlines = false, minorGridlines = false;
  std::uint8_t majorTick = 2, minorTick = 0;  // 0 none, 1 inside, 2 outside, 3 across
  std::uint8_t labelPosition = 3;             // 0 none, 1 low, 2 high, 3 next to the axis
  CChartText title;
  friend bool operator==(const CChartAxis&, const CChartAxis&) = default;
};

struct CChartLegend {
  bool present = false;
  std::uint8_t position = 3;  // 0 bottom, 1 corner, 2 top, 3 right, 4 left, 7 floating
  friend bool operator==(const CChartLegend&, const CChartLegend&) = default;
};

struct CChart3D {
  bool present = false;
  std::uint16_t rotation = 20;
  std::int16_t elevation = 15;
  std::uint16_t perspective = 30;
  std::uint16_t heightPercent = 100;
  std::uint16_t depthPercent = 100;
  bool rightAngleAxes = false;
  friend bool operator==(const CChart3D&, const CChart3D&) = default;
};

// One record of the chart substream between its BOF and EOF, as read.
struct CChartRecord {
  std::uint16_t id = 0;
  std::vector<std::uint8_t> body;
  friend bool operator==(const CChartRecord&, const CChartRecord&) = default;
};

// What a chart holds beyond the parts above, so that a writer that cannot hold it can say so.
enum ChartExtra : std::uint32_t {
  kChartTrendlines = 1u << 0,
  kChartErrorBars = 1u << 1,
  kChartDropOrHighLowLines = 1u << 2,
  kChartUpDownBars = 1u << 3,
  kChartSurface = 1u << 4,
  kChartPictureFill = 1u << 5,
  kChartShapes = 1u << 6,  // drawing objects inside the chart
  kChartPieOfPie = 1u << 7,  // a pie or bar of pie: kept as a pie
};

struct CChart {
  std::vector<CChartGroup> groups;
  std::vector<CChartSeries> series;
  std::vector<CChartAxis> axes;
  CChartText title;
  CChartLegend legend;
  CChart3D view3D;
  bool plotVisibleOnly = true;
  std::uint32_t extras = 0;  // ChartExtra bits
  // The substream's records as read, and the BIFF version (XlExcelVersion) they are of.
  std::vector<CChartRecord> records;
  std::int32_t recordsFormat = 0;
  friend bool operator==(const CChart&, const CChart&) = default;
};

}  // namespace qvorn::model
