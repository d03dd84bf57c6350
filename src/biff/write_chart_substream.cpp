// A chart's substream. A chart read from a BIFF8 file is written back record by record, as
// read, its references' tokens compiled again where the new file's link tables differ and
// the drawing records inside it (which belong to the read file's drawing group) left out.
// Any other chart is made from the model: its series with their references and caches,
// chart groups, axes, legend and title.

#include <algorithm>

#include "biff/chart_substream_writer.h"
#include "biff/formula_plan.h"
#include "formula/cell_formula.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kChartSubstream = 0x0020;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kObj = 0x005D;
constexpr std::uint16_t kMsoDrawing = 0x00EC;
constexpr std::uint16_t kTxo = 0x01B6;
constexpr std::uint16_t kAi = 0x1051;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kUnits = 0x1001;
constexpr std::uint16_t kChart = 0x1002;
constexpr std::uint16_t kSeries = 0x1003;
constexpr std::uint16_t kDataFormat = 0x1006;
constexpr std::uint16_t kLineFormat = 0x1007;
constexpr std::uint16_t kMarkerFormat = 0x1009;
constexpr std::uint16_t kAreaFormat = 0x100A;
constexpr std::uint16_t kPieFormat = 0x100B;
constexpr std::uint16_t kAttachedLabel = 0x100C;
constexpr std::uint16_t kSeriesText = 0x100D;
constexpr std::uint16_t kChartFormat = 0x1014;
constexpr std::uint16_t kLegend = 0x1015;
constexpr std::uint16_t kBar = 0x1017;
constexpr std::uint16_t kLine = 0x1018;
constexpr std::uint16_t kPie = 0x1019;
constexpr std::uint16_t kArea = 0x101A;
constexpr std::uint16_t kScatter = 0x101B;
constexpr std::uint16_t kAxis = 0x101D;
constexpr std::uint16_t kTick = 0x101E;
constexpr std::uint16_t kValueRange = 0x101F;
constexpr std::uint16_t kCatSerRange = 0x1020;
constexpr std::uint16_t kAxisLineFormat = 0x1021;
constexpr std::uint16_t kText = 0x1025;
constexpr std::uint16_t kObjectLink = 0x1027;
constexpr std::uint16_t kBegin = 0x1033;
constexpr std::uint16_t kEnd = 0x1034;
constexpr std::uint16_t kPlotArea = 0x1035;
constexpr std::uint16_t kChart3D = 0x103A;
constexpr std::uint16_t kRadar = 0x103E;
constexpr std::uint16_t kRadarArea = 0x1040;
constexpr std::uint16_t kAxisParent = 0x1041;
constexpr std::uint16_t kShtProps = 0x1044;
constexpr std::uint16_t kSerToCrt = 0x1045;
constexpr std::uint16_t kAxesUsed = 0x1046;
constexpr std::uint16_t kIfmt = 0x104E;
constexpr std::uint16_t kPos = 0x104F;
constexpr std::uint16_t kSiIndex = 0x1065;

constexpr std::size_t kMaxText = 255;

// The tokens of a reference for the new file: as read while it keeps the link tables,
// else compiled again from their text; empty when they cannot be written.
std::vector<std::uint8_t> referenceTokens(WriterContext& c, const std::vector<std::uint8_t>& tokens) {
  if (tokens.empty()) return {};
  std::optional<std::vector<std::uint8_t>> written =
      relativeTokensFor(c, tokens, [&] { return formula::chartFormula(c.workbook, tokens); }, 0, 0);
  return written ? std::move(*written) : std::vector<std::uint8_t>{};
}

// --- Written back as read

void writeRecords(WriterContext& c, const model::CChart& chart) {
  bool dropping = false;
  for (const model::CChartRecord& record : chart.records) {
    // Drawing records, and a FILEPASS that would make readers decrypt what follows.
    if (record.id == kMsoDrawing || record.id == kObj || record.id == kTxo || record.id == kFilePass) {
      dropping = true;
      continue;
    }
    if (record.id == kContinue && dropping) continue;
    dropping = false;
    if (record.body.size() > c.stream.maxRecordSize()) continue;
    if (record.id == kAi && record.body.size() >= 8 && c.formulas != nullptr && !c.formulas->keepsLinks()) {
      std::size_t count = std::min<std::size_t>(cfb::load16(record.body.data() + 6), record.body.size() - 8);
      std::vector<std::uint8_t> read(record.body.begin() + 8, record.body.begin() + 8 + static_cast<std::ptrdiff_t>(count));
      std::vector<std::uint8_t> tokens = referenceTokens(c, read);
      RecordBody& b = c.body();
      // Without tokens the reference becomes the cached values alone (a literal).
      b.u8(record.body[0]).u8(tokens.empty() && !read.empty() ? 1 : record.body[1]);
      b.u16(cfb::load16(record.body.data() + 2)).u16(cfb::load16(record.body.data() + 4));
      b.u16(static_cast<std::uint16_t>(tokens.size()));
      for (std::uint8_t byte : tokens) b.u8(byte);
      c.write(kAi);
      continue;
    }
    c.stream.writeRecord(record.id, record.body);
  }
}

// --- Made from the model

void begin(WriterContext& c) { c.stream.writeRecord(kBegin, {}); }
void end(WriterContext& c) { c.stream.writeRecord(kEnd, {}); }

void appendRgb(RecordBody& b, std::uint32_t rgb) {
  b.u8(static_cast<std::uint8_t>(rgb >> 16)).u8(static_cast<std::uint8_t>(rgb >> 8)).u8(static_cast<std::uint8_t>(rgb)).u8(0);
}

void writeAi(WriterContext& c, std::uint8_t what, const std::vector<std::uint8_t>& read, bool literal) {
  std::vector<std::uint8_t> tokens = referenceTokens(c, read);
  RecordBody& b = c.body();
  b.u8(what).u8(!tokens.empty() ? 2 : (literal ? 1 : 0)).u16(0).u16(0).u16(static_cast<std::uint16_t>(tokens.size()));
  for (std::uint8_t byte : tokens) b.u8(byte);
  c.write(kAi);
}

std::u16string cut(const std::string& ansi, std::size_t most) {
  std::u16string units = text::ansiToUtf16(ansi);
  if (units.size() > most) units.resize(most);
  return units;
}

void writeSeriesText(WriterContext& c, const std::string& text) {
  std::u16string units = cut(text, kMaxText);
  RecordBody& b = c.body();
  b.u16(0).u8(static_cast<std::uint8_t>(units.size())).u8(1);
  for (char16_t unit : units) b.u16(unit);
  c.write(kSeriesText);
}

void writeFormat(WriterContext& c, const model::CChartFormat& f) {
  if (f.hasLine) {
    RecordBody& b = c.body();
    appendRgb(b, f.lineColor.rgb);
    b.u16(f.linePattern).u16(static_cast<std::uint16_t>(f.lineWeight)).u16(f.lineColor.automatic ? 1 : 0).u16(0);
    c.write(kLineFormat);
  }
  if (f.hasFill) {
    RecordBody& b = c.body();
    appendRgb(b, f.fillColor.rgb);
    appendRgb(b, 0xFFFFFF);
    b.u16(f.fillPattern).u16(f.fillColor.automatic ? 1 : 0).u16(0).u16(0);
    c.write(kAreaFormat);
  }
  if (f.explosion != 0) {
    c.body().u16(f.explosion);
    c.write(kPieFormat);
  }
  if (f.hasMarker) {
    RecordBody& b = c.body();
    appendRgb(b, f.markerLine.rgb);
    appendRgb(b, f.markerFill.rgb);
    b.u16(f.marker).u16(f.markerAutomatic ? 1 : 0).u16(0).u16(0).u32(f.markerSize);
    c.write(kMarkerFormat);
  }
}

void writeDataFormat(WriterContext& c, std::uint16_t point, std::uint16_t series, std::uint16_t order,
                     const model::CChartFormat& f, const model::CDataLabels& labels) {
  c.body().u16(point).u16(series).u16(order).u16(0);
  c.write(kDataFormat);
  begin(c);
  writeFormat(c, f);
  if (labels.any()) {
    std::uint16_t flags = (labels.value ? 0x01 : 0) | (labels.percent ? 0x02 : 0) | (labels.category ? 0x10 : 0) |
                          (labels.bubbleSize ? 0x20 : 0) | (labels.seriesName ? 0x40 : 0);
    c.write16(kAttachedLabel, flags);
  }
  end(c);
}

void writeSeries(WriterContext& c, const model::CChart& chart, const model::CChartSeries& s, std::uint16_t index) {
  c.body().u16(s.textCategories ? 3 : 1).u16(1).u16(s.categoryCount).u16(s.valueCount).u16(1).u16(0);
  c.write(kSeries);
  begin(c);
  writeAi(c, 0, s.name.formula, s.name.present);
  if (s.name.present && !s.name.text.empty()) writeSeriesText(c, s.name.text);
  writeAi(c, 1, s.values, true);
  writeAi(c, 2, s.categories, true);
  writeAi(c, 3, s.bubbleSizes, true);
  writeDataFormat(c, 0xFFFF, index, s.plotOrder, s.format, s.labels);
  for (const model::CChartPointFormat& p : s.points) writeDataFormat(c, p.point, index, s.plotOrder, p.format, p.labels);
  std::uint16_t order = s.group < chart.groups.size() ? chart.groups[s.group].order : 0;
  c.write16(kSerToCrt, order);
  end(c);
}

void writeText(WriterContext& c, const model::CChartText& t, std::uint16_t link) {
  RecordBody& b = c.body();
  b.u8(2).u8(2).u16(1).u32(0).u32(0).u32(0).u32(0).u32(0);
  b.u16(0x0081 | (t.automatic && t.text.empty() ? 0x0010 : 0)).u16(0x4D).u16(0).u16(0);
  c.write(kText);
  begin(c);
  writeAi(c, 0, t.formula, !t.text.empty());
  if (!t.text.empty()) writeSeriesText(c, t.text);
  c.body().u16(link).u16(0).u16(0);
  c.write(kObjectLink);
  end(c);
}

void writeAxis(WriterContext& c, const model::CChartAxis& a, bool xy) {
  c.body().u16(static_cast<std::uint16_t>(a.kind)).u32(0).u32(0).u32(0).u32(0);
  c.write(kAxis);
  begin(c);
  bool values = a.kind == model::ChartAxisKind::Value || (xy && a.kind == model::ChartAxisKind::Category);
  if (values) {
    RecordBody& b = c.body();
    b.f64(a.min).f64(a.max).f64(a.majorUnit).f64(a.minorUnit).f64(a.crossesAt);
    std::uint16_t flags = (a.autoMin ? 0x01 : 0) | (a.autoMax ? 0x02 : 0) | (a.autoMajor ? 0x04 : 0) |
                          (a.autoMinor ? 0x08 : 0) | (a.autoCross ? 0x10 : 0) | (a.logarithmic ? 0x20 : 0) |
                          (a.reversed ? 0x40 : 0) | 0x100;
    if (!a.hasScale) flags = 0x11F;
    b.u16(flags);
    c.write(kValueRange);
  } else {
    c.body().u16(1).u16(1).u16(1).u16(static_cast<std::uint16_t>(0x0001 | (a.reversed ? 0x0004 : 0)));
    c.write(kCatSerRange);
  }
  RecordBody& tick = c.body();
  tick.u8(a.majorTick).u8(a.minorTick).u8(a.labelPosition).u8(1).u32(0).u32(0).u32(0).u32(0).u32(0).u16(0x0023).u16(0x4D).u16(0);
  c.write(kTick);
  if (a.hasNumberFormat) c.write16(kIfmt, a.numberFormat);
  for (auto [id, shown] : {std::pair{std::uint16_t{1}, a.majorGridlines}, std::pair{std::uint16_t{2}, a.minorGridlines}}) {
    if (!shown) continue;
    c.write16(kAxisLineFormat, id);
    RecordBody& b = c.body();
    appendRgb(b, 0);
    b.u16(0).u16(0xFFFF).u16(0x0009).u16(0x4D);
    c.write(kLineFormat);
  }
  end(c);
}

std::uint16_t typeRecord(const model::CChartGroup& g) {
  switch (g.type) {
    case model::ChartType::Bar: return kBar;
    case model::ChartType::Line: return kLine;
    case model::ChartType::Area: case model::ChartType::Surface: return kArea;
    case model::ChartType::Pie: case model::ChartType::Doughnut: return kPie;
    case model::ChartType::Scatter: case model::ChartType::Bubble: return kScatter;
    case model::ChartType::Radar: return kRadar;
    case model::ChartType::FilledRadar: return kRadarArea;
  }
  return kBar;
}

void writeGroup(WriterContext& c, const model::CChart& chart, const model::CChartGroup& g, bool legend) {
  RecordBody& head = c.body();
  head.u32(0).u32(0).u32(0).u32(0).u16(g.varyColors ? 1 : 0).u16(g.order);
  c.write(kChartFormat);
  begin(c);
  bool stacked = g.grouping != model::ChartGrouping::Standard;
  bool percent = g.grouping == model::ChartGrouping::PercentStacked;
  RecordBody& b = c.body();
  switch (typeRecord(g)) {
    case kBar:
      b.u16(static_cast<std::uint16_t>(g.overlap)).u16(g.gapWidth);
      b.u16(static_cast<std::uint16_t>((g.horizontal ? 1 : 0) | (stacked ? 2 : 0) | (percent ? 4 : 0)));
      break;
    case kLine: case kArea: b.u16(static_cast<std::uint16_t>((stacked ? 1 : 0) | (percent ? 2 : 0))); break;
    case kPie: b.u16(g.firstSliceAngle).u16(g.type == model::ChartType::Doughnut ? std::max<std::uint16_t>(g.holeSize, 10) : 0).u16(0); break;
    case kScatter: b.u16(g.bubbleScale).u16(1).u16(g.type == model::ChartType::Bubble ? 1 : 0); break;
    default: b.u16(0).u16(0); break;
  }
  c.write(typeRecord(g));
  if (g.threeD) {
    const model::CChart3D& v = chart.view3D;
    c.body().u16(v.rotation).u16(static_cast<std::uint16_t>(v.elevation)).u16(v.perspective).u16(v.heightPercent)
        .u16(v.depthPercent).u16(150).u16(static_cast<std::uint16_t>((v.rightAngleAxes ? 0 : 1) | 0x0002 | 0x0004 |
                                                                     (g.type == model::ChartType::Pie ? 0 : 0x0010)));
    c.write(kChart3D);
  }
  if (legend) {
    RecordBody& l = c.body();
    l.u32(0).u32(0).u32(0).u32(0).u8(chart.legend.position).u8(1).u16(0x001F);
    c.write(kLegend);
    begin(c);
    c.body().u16(5).u16(2).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0);
    c.write(kPos);
    end(c);
  }
  if (g.labels.any() || g.seriesFormat.hasLine || g.seriesFormat.hasFill || g.seriesFormat.hasMarker) {
    writeDataFormat(c, 0xFFFF, 0, 0, g.seriesFormat, g.labels);
  }
  end(c);
}

void writePos(WriterContext& c) {
  c.body().u16(2).u16(2).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0);
  c.write(kPos);
}

void writeAxisParent(WriterContext& c, const model::CChart& chart, bool secondary, bool& legendWritten) {
  c.body().u16(secondary ? 1 : 0).u32(0).u32(0).u32(0).u32(0);
  c.write(kAxisParent);
  begin(c);
  writePos(c);
  const model::CChartGroup* first = nullptr;
  for (const model::CChartGroup& g : chart.groups) {
    if (g.secondaryAxes == secondary && g.type != model::ChartType::Pie && g.type != model::ChartType::Doughnut && !first) first = &g;
  }
  if (first != nullptr) {
    bool xy = first->type == model::ChartType::Scatter || first->type == model::ChartType::Bubble;
    for (model::ChartAxisKind kind : {model::ChartAxisKind::Category, model::ChartAxisKind::Value}) {
      model::CChartAxis axis;
      axis.kind = kind;
      for (const model::CChartAxis& a : chart.axes) {
        if (a.kind == kind && a.secondary == secondary) axis = a;
      }
      writeAxis(c, axis, xy);
    }
    c.stream.writeRecord(kPlotArea, {});
  }
  for (const model::CChartGroup& g : chart.groups) {
    if (g.secondaryAxes != secondary) continue;
    writeGroup(c, chart, g, chart.legend.present && !legendWritten);
    legendWritten = legendWritten || chart.legend.present;
  }
  for (const model::CChartAxis& a : chart.axes) {
    if (a.secondary != secondary || !a.title.present) continue;
    std::uint16_t link = a.kind == model::ChartAxisKind::Value ? 2 : (a.kind == model::ChartAxisKind::Category ? 3 : 7);
    writeText(c, a.title, link);
  }
  end(c);
}

void writeCaches(WriterContext& c, const model::CChart& chart) {
  std::uint32_t rows = 0;
  for (const model::CChartSeries& s : chart.series) {
    for (const auto* cache : {&s.valueCache, &s.categoryCache}) {
      if (!cache->empty()) rows = std::max<std::uint32_t>(rows, cache->back().index + 1u);
    }
  }
  c.body().u32(0).u32(rows).u16(0).u16(static_cast<std::uint16_t>(std::min<std::size_t>(chart.series.size(), 0xFFFF))).u16(0);
  c.write(kDimensions);
  for (std::uint16_t kind : {std::uint16_t{2}, std::uint16_t{1}, std::uint16_t{3}}) {
    c.write16(kSiIndex, kind);
    if (kind == 3) continue;
    for (std::size_t i = 0; i < chart.series.size() && i < 0xFFFF; ++i) {
      const model::CChartSeries& s = chart.series[i];
      for (const model::CChartCacheValue& v : kind == 1 ? s.valueCache : s.categoryCache) {
        RecordBody& b = c.body();
        b.u16(v.index).u16(static_cast<std::uint16_t>(i)).u16(0);
        if (v.isText) {
          std::u16string units = cut(v.text, kMaxText);
          b.u16(static_cast<std::uint16_t>(units.size())).u8(1);
          for (char16_t unit : units) b.u16(unit);
          c.write(kLabel);
        } else {
          b.f64(v.number);
          c.write(kNumber);
        }
      }
    }
  }
}

void writeFromModel(WriterContext& c, const model::CChart& chart) {
  c.write16(kUnits, 0);
  // The chart's place and size in points (16.16 fixed point); the drawing object's anchor
  // or the chart sheet's window decides.
  c.body().u32(0).u32(0).u32(480u << 16).u32(300u << 16);
  c.write(kChart);
  begin(c);
  std::uint16_t index = 0;
  for (const model::CChartSeries& s : chart.series) writeSeries(c, chart, s, index++);
  c.body().u16(chart.plotVisibleOnly ? 0x000A : 0x0008).u8(0).u8(0);
  c.write(kShtProps);
  bool secondary = std::any_of(chart.groups.begin(), chart.groups.end(), [](const auto& g) { return g.secondaryAxes; });
  c.write16(kAxesUsed, secondary ? 2 : 1);
  bool legendWritten = false;
  writeAxisParent(c, chart, false, legendWritten);
  if (secondary) writeAxisParent(c, chart, true, legendWritten);
  if (chart.title.present) writeText(c, chart.title, 1);
  end(c);
  writeCaches(c, chart);
}

}  // namespace

void writeChartSubstream(WriterContext& c, const model::CChart& chart) {
  writeBof(c, kChartSubstream);
  if (chart.recordsFormat >= xlExcel97 && !chart.records.empty()) {
    writeRecords(c, chart);
  } else {
    writeFromModel(c, chart);
  }
  writeEof(c);
}

bool writesChartSheet(const model::CWorksheet& sheet) { return sheet.SheetType == 2 && !sheet.Charts.empty(); }

void writeChartSheet(WriterContext& c) {
  fixBoundSheetOffset(c);
  writeChartSubstream(c, c.sheet().Charts.front());
}

}  // namespace qvorn::biff
