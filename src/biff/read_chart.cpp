// The chart records of BIFF5 to BIFF8: the nesting BEGIN/END blocks give each record its
// owner (a series, a data format, an axis, a text, a chart group), and the records are
// read into the model's chart as they come. Every record is kept as read besides.

#include "biff/read_chart.h"

#include <algorithm>
#include <cmath>

#include "biff/record_text.h"

namespace qvorn::biff {

namespace {

// Turns the flat run of records in a chart substream into a model chart. The reading loop stores
// each body that fits, passes it to the builder and then notes its id, so that a following BEGIN
// can push that id as the owner of the new block. Handlers look at this stack to decide whether a
// record applies, and write to the newest series, axis or group, or to the format a DATAFORMAT
// selected, so the result depends on record order. Texts are collected while their block is open
// and placed when it closes. A last pass, run once after the final record, turns group orders into
// indexes and sorts the cached values.
constexpr std::uint16_t kEof = 0x000A;

// The fixed 16-bit underlying type lets a header's id be switched on against these names directly.
// The ids below 0x1000 belong to records that ordinary sheets use too; here they carry cached
// values or drawn shapes.
enum ChartRecord : std::uint16_t {
  kSeries = 0x1003,
  kDataFormat = 0x1006,
  kLineFormat = 0x1007,
  kMarkerFormat = 0x1009,
  kAreaFormat = 0x100A,
  kPieFormat = 0x100B,
  kAttachedLabel = 0x100C,
  kSeriesText = 0x100D,
  kChartFormat = 0x1014,
  kLegend = 0x1015,
  kBar = 0x1017,
  kLine = 0x1018,
  kPie = 0x1019,
  kArea = 0x101A,
  kScatter = 0x101B,
  kChartLine = 0x101C,
  kAxis = 0x101D,
  kTick = 0x101E,
  kValueRange = 0x101F,
  kCatSerRange = 0x1020,
  kAxisLineFormat = 0x1021,
  kText = 0x1025,
  kObjectLink = 0x1027,
  kBegin = 0x1033,
  kEnd = 0x1034,
  kChart3D = 0x103A,
  kDropBar = 0x103D,
  kRadar = 0x103E,
  kSurface = 0x103F,
  kRadarArea = 0x1040,
  kAxisParent = 0x1041,
  kShtProps = 0x1044,
  kSerToCrt = 0x1045,
  kSerParent = 0x104A,
  kSerAuxTrend = 0x104B,
  kIfmt = 0x104E,
  kAi = 0x1051,
  kSerAuxErrBar = 0x105B,
  kSiIndex = 0x1065,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kObj = 0x005D,
  kMsoDrawing = 0x00EC,
  kTxo = 0x01B6,
  kPicF = 0x103C,
  kBopPop = 0x1061,
};

// The blocks a chart substream nests deeper than this are not real: their records are
// still kept, but read as the outermost block's.
constexpr std::size_t kMaxDepth = 64;

// The three bytes are packed with red highest: 0x11, 0x22, 0x33 give 0x112233. The colour is
// filled in even when `automatic` is set, so a reader of the model has to test that flag first.
model::CChartColor colorAt(const BodyReader& body, std::size_t at, bool automatic) {
  model::CChartColor color;
  color.automatic = automatic;
  // LongRGB: red, green, blue, a reserved byte.
  color.rgb = (std::uint32_t{body.u8(at)} << 16) | (std::uint32_t{body.u8(at + 1)} << 8) | body.u8(at + 2);
  return color;
}

// Percent wins when both flags are set, so a bar group with flags 0x0006 becomes PercentStacked,
// not Stacked.
model::ChartGrouping groupingOf(bool stacked, bool percent) {
  if (percent) return model::ChartGrouping::PercentStacked;
  return stacked ? model::ChartGrouping::Stacked : model::ChartGrouping::Standard;
}

// Holds the parsing state for one chart substream. It keeps references to the reader context and
// the chart, so both must outlive it, and it fills the chart in place as records arrive.
class ChartBuilder {
 public:
  ChartBuilder(ReaderContext& c, model::CChart& chart) : c_(c), chart_(chart) {}

  // Dispatches one record by id. Ids without a case change nothing in the parsed chart, but the
  // caller still notes them, so a block they open is pushed under their own id and its records are
  // not mistaken for direct children of the enclosing block.
  void add(std::uint16_t id, const BodyReader& body) {
    switch (id) {
      case kBegin: return begin();
      case kEnd: return end();
      case kSeries: return onSeries(body);
      case kAi: return onAi(body);
      case kSeriesText: return onSeriesText(body);
      case kDataFormat: return onDataFormat(body);
      case kLineFormat: return onLineFormat(body);
      case kAreaFormat: return onAreaFormat(body);
      case kMarkerFormat: return onMarkerFormat(body);
      case kPieFormat:
        if (format_) format_->explosion = body.u16(0);
        return;
      case kAttachedLabel:
        if (labels_) *labels_ = labelsOf(body.u16(0), true);
        return;
      case kSerToCrt:
        // This is the group's drawing order as the file gives it; finish() later replaces it with
        // an index into the chart's groups.
        if (model::CChartSeries* s = series()) s->group = body.u16(0);
        return;
      case kSerParent:
        if (model::CChartSeries* s = series()) s->auxiliary = true;
        return;
      case kSerAuxTrend: chart_.extras |= model::kChartTrendlines; return;
      case kSerAuxErrBar: chart_.extras |= model::kChartErrorBars; return;
      case kChartLine: chart_.extras |= model::kChartDropOrHighLowLines; return;
      case kDropBar: chart_.extras |= model::kChartUpDownBars; return;
      case kPicF: chart_.extras |= model::kChartPictureFill; return;
      case kObj: case kMsoDrawing: case kTxo: chart_.extras |= model::kChartShapes; return;
      case kChartFormat: return onChartFormat(body);
      case kBar: return onBar(body);
      case kLine: case kArea: return onLineOrArea(id, body);
      case kPie: return onPie(body);
      case kScatter: return onScatter(body);
      case kBopPop:
        // The flag is set wherever the record stands, while setType() has an effect only inside a
        // CHARTFORMAT block.
        chart_.extras |= model::kChartPieOfPie;
        return setType(model::ChartType::Pie);
      case kRadar: return setType(model::ChartType::Radar);
      case kRadarArea: return setType(model::ChartType::FilledRadar);
      case kSurface:
        chart_.extras |= model::kChartSurface;
        return setType(model::ChartType::Surface);
      case kChart3D: return onChart3D(body);
      case kLegend:
        chart_.legend.present = true;
        chart_.legend.position = body.u8(16);
        return;
      // Stays in force until the block of this record ends. Groups and axes copy it when they are
      // created, and finishText() uses it to find the axis a title belongs to.
      case kAxisParent: secondary_ = body.u16(0) == 1; return;
      case kAxis: return onAxis(body);
      case kValueRange: return onValueRange(body);
      case kCatSerRange:
        if (model::CChartAxis* a = axis()) a->reversed = (body.u16(6) & 0x0004) != 0;
        return;
      case kTick:
        if (model::CChartAxis* a = axis()) {
          a->majorTick = body.u8(0);
          a->minorTick = body.u8(1);
          a->labelPosition = body.u8(2);
        }
        return;
      // Remembers which line of the axis the next LINEFORMAT describes; onLineFormat() consumes
      // it.
      case kAxisLineFormat: axisLine_ = body.u16(0); return;
      case kIfmt:
        if (model::CChartAxis* a = axis()) {
          a->numberFormat = body.u16(0);
          a->hasNumberFormat = true;
        }
        return;
      case kText: return onText(body);
      case kObjectLink: return onObjectLink(body);
      case kShtProps: chart_.plotVisibleOnly = (body.u16(0) & 0x0002) != 0; return;
      // Selects the cache for the cell records that follow, until another SIINDEX changes it.
      case kSiIndex: cacheKind_ = body.u16(0); return;
      case kNumber: case kLabel: case kBlank: return onCachedValue(id, body);
      default: return;
    }
  }

  // Resolves what can be settled only once all records are read. It must run once: afterwards a
  // series' group is an index, and a second pass would take that index for a drawing order.
  void finish() {
    // Without this default group, the index 0 given to each series below would point at nothing.
    if (chart_.groups.empty() && !chart_.series.empty()) chart_.groups.emplace_back();
    // A series names its group by the group's drawing order.
    for (model::CChartSeries& s : chart_.series) {
      // A series whose order matches no group falls back to the first one. With groups of orders 1
      // and 0, a series naming order 0 gets index 1; if two groups share an order, the later one
      // wins.
      std::uint16_t index = 0;
      for (std::size_t i = 0; i < chart_.groups.size(); ++i) {
        if (chart_.groups[i].order == s.group) index = static_cast<std::uint16_t>(i);
      }
      s.group = index;
      auto byIndex = [](const model::CChartCacheValue& a, const model::CChartCacheValue& b) { return a.index < b.index; };
      // A stable sort keeps values with the same point index in the order they were read.
      std::stable_sort(s.valueCache.begin(), s.valueCache.end(), byIndex);
      std::stable_sort(s.categoryCache.begin(), s.categoryCache.end(), byIndex);
    }
  }

 private:
  // The record that owns the innermost tracked block, or 0 outside any block. Handlers use it
  // where a record counts only as a direct child, and inside() where any depth will do.
  std::uint16_t top() const { return stack_.empty() ? 0 : stack_.back(); }
  bool inside(std::uint16_t id) const { return std::find(stack_.begin(), stack_.end(), id) != stack_.end(); }

  // The newest series, reachable from any depth within a SERIES block. Callers that must not pick
  // up records of nested blocks also check that top() is kSeries.
  model::CChartSeries* series() {
    return inside(kSeries) && !chart_.series.empty() ? &chart_.series.back() : nullptr;
  }
  // Needs both the block and the flag: onAxis() can turn an axis down, yet its BEGIN still pushes
  // kAxis, and without the flag its records would change the axis read before it.
  model::CChartAxis* axis() { return top() == kAxis && axis_ ? &chart_.axes.back() : nullptr; }
  // The newest group, while any enclosing block is a CHARTFORMAT. It is null elsewhere, which
  // makes the chart type handlers ignore stray records.
  model::CChartGroup* group() { return inside(kChartFormat) && !chart_.groups.empty() ? &chart_.groups.back() : nullptr; }

  // Pushes the id noted before this BEGIN as the block's owner. Past kMaxDepth nothing is pushed,
  // so top() keeps answering the deepest tracked block, but depth_ still counts so that end() can
  // pair up the ENDs.
  void begin() {
    if (stack_.size() < kMaxDepth) stack_.push_back(last_);
    ++depth_;
  }

  // Closes one block, and ignores an END that has no BEGIN. After 65 BEGINs the stack holds 64
  // ids: the first END lowers depth_ to 64 and pops nothing, the second lowers it to 63 and pops
  // the 64th id.
  void end() {
    if (depth_ == 0) return;
    --depth_;
    if (depth_ >= stack_.size()) return;
    std::uint16_t closed = stack_.back();
    stack_.pop_back();
    switch (closed) {
      // An AXISPARENT around the text is still open at this point, so secondary_ still tells which
      // set of axes a title is for.
      case kText: finishText(); break;
      case kDataFormat:
        // From here on, format and label records are ignored until another DATAFORMAT selects a
        // target.
        format_ = nullptr;
        labels_ = nullptr;
        break;
      case kAxis: axis_ = false; break;
      case kAxisParent: secondary_ = false; break;
      default: break;
    }
  }

 public:
  // Skips BEGIN and END themselves, so that last_ names the latest record that can own a block.
  void noteLast(std::uint16_t id) {
    if (id != kBegin && id != kEnd) last_ = id;
  }

 private:
  // Up to one enclosing block is accepted; a SERIES nested deeper is not added.
  void onSeries(const BodyReader& body) {
    if (!stack_.empty() && stack_.size() > 1) return;  // a series belongs to the chart itself
    model::CChartSeries& s = chart_.series.emplace_back();
    // A provisional order, the series' position in the file: the third series gets 2. A DATAFORMAT
    // for the whole series overrides it.
    s.plotOrder = static_cast<std::uint16_t>(chart_.series.size() - 1);
    s.textCategories = body.u16(0) == 3;
    s.categoryCount = body.u16(4);
    s.valueCount = body.u16(6);
  }

  // BRAI: what it links (0 name or text, 1 values, 2 categories, 3 bubble sizes), how (1
  // literal, 2 a reference) and its formula.
  void onAi(const BodyReader& body) {
    std::uint8_t what = body.u8(0);
    bool reference = body.u8(1) == 2;
    std::size_t count = body.u16(6);
    auto bytes = body.bytes(8, count);
    // Only a reference brings formula tokens; any other kind of link stores an empty formula.
    std::vector<std::uint8_t> tokens = reference ? std::vector<std::uint8_t>(bytes.begin(), bytes.end()) : std::vector<std::uint8_t>{};
    if (top() == kText) {
      if (what == 0) text_.formula = std::move(tokens);
      return;
    }
    // A direct child is required here, so a link inside a block nested in the series cannot
    // replace the series' own formulas.
    model::CChartSeries* s = top() == kSeries ? series() : nullptr;
    if (s == nullptr) return;
    switch (what) {
      case 0:
        s->name.formula = std::move(tokens);
        // An empty formula leaves `present` as it was, since a SERIESTEXT may supply the name
        // instead.
        if (!s->name.formula.empty()) s->name.present = true;
        break;
      case 1: s->values = std::move(tokens); break;
      case 2: s->categories = std::move(tokens); break;
      case 3: s->bubbleSizes = std::move(tokens); break;
      default: break;
    }
  }

  // The text goes to the block directly around it: the TEXT being collected or the series' name.
  // Within any other block it is dropped.
  void onSeriesText(const BodyReader& body) {
    std::string text = countedText(body, 2, CountWidth::Byte, c_.biff8(), c_.codePage);
    if (top() == kText) {
      text_.text = std::move(text);
      text_.present = true;
    } else if (top() == kSeries) {
      if (model::CChartSeries* s = series()) {
        s->name.text = std::move(text);
        s->name.present = true;
      }
    }
  }

  // Chooses where the following line, area, marker, pie and label records are written: the whole
  // series, one point of it, or the defaults of a chart group. The choice lasts until the
  // DATAFORMAT block ends.
  void onDataFormat(const BodyReader& body) {
    std::uint16_t point = body.u16(0);
    if (model::CChartSeries* s = top() == kSeries ? series() : nullptr) {
      // Point 0xFFFF stands for the whole series.
      if (point == 0xFFFF) {
        s->plotOrder = body.u16(4);
        format_ = &s->format;
        labels_ = &s->labels;
      } else if (s->points.size() < s->valueCount + std::size_t{1}) {
        // The check above limits the formats to one more than the declared value count, so a
        // series of 3 values takes at most 4, however many records the file holds.
        model::CChartPointFormat& p = s->points.emplace_back();
        p.point = point;
        format_ = &p.format;
        labels_ = &p.labels;
      }
    } else if (model::CChartGroup* g = group()) {
      format_ = &g->seriesFormat;
      labels_ = &g->labels;
    }
  }

  void onLineFormat(const BodyReader& body) {
    // Inside an axis the record describes one of the axis' lines and does not reach format_.
    // Pattern 5 means the line is not drawn, so such gridlines count as absent.
    if (model::CChartAxis* a = axis()) {
      bool visible = body.u16(4) != 5;
      if (axisLine_ == 1) a->majorGridlines = visible;
      if (axisLine_ == 2) a->minorGridlines = visible;
      // Each AXISLINEFORMAT covers one LINEFORMAT; without the reset a second one would change the
      // same gridlines again.
      axisLine_ = -1;
      return;
    }
    if (format_ == nullptr) return;
    format_->hasLine = true;
    format_->lineColor = colorAt(body, 0, (body.u16(8) & 0x0001) != 0);
    format_->linePattern = body.u16(4);
    format_->lineWeight = body.i16(6);
  }

  void onAreaFormat(const BodyReader& body) {
    if (format_ == nullptr) return;
    format_->hasFill = true;
    format_->fillColor = colorAt(body, 0, (body.u16(10) & 0x0001) != 0);
    format_->fillPattern = body.u16(8);
  }

  void onMarkerFormat(const BodyReader& body) {
    if (format_ == nullptr) return;
    format_->hasMarker = true;
    format_->marker = body.u16(8);
    std::uint16_t flags = body.u16(10);
    format_->markerAutomatic = (flags & 0x0001) != 0;
    format_->markerLine = colorAt(body, 0, format_->markerAutomatic);
    format_->markerFill = colorAt(body, 4, format_->markerAutomatic);
    if ((flags & 0x0020) != 0) format_->markerLine.automatic = true;
    // The size occupies bytes 16 to 19, so a shorter body leaves markerSize untouched.
    if (body.size() >= 20) format_->markerSize = body.u32(16);
  }

  // ATTACHEDLABEL's bits, and the same parts of a TEXT record's (at other places).
  static model::CDataLabels labelsOf(std::uint16_t flags, bool attached) {
    model::CDataLabels l;
    if (attached) {
      l.value = (flags & 0x0001) != 0;
      // Bit 0x0004 asks for category and percentage together, so it sets both fields; 0x0800 does
      // the same in a TEXT record's flags.
      l.percent = (flags & 0x0002) != 0 || (flags & 0x0004) != 0;
      l.category = (flags & 0x0010) != 0 || (flags & 0x0004) != 0;
      l.bubbleSize = (flags & 0x0020) != 0;
      l.seriesName = (flags & 0x0040) != 0;
    } else {
      l.value = (flags & 0x0004) != 0;
      l.percent = (flags & 0x1000) != 0 || (flags & 0x0800) != 0;
      l.category = (flags & 0x4000) != 0 || (flags & 0x0800) != 0;
      l.bubbleSize = (flags & 0x2000) != 0;
    }
    return l;
  }

  // Opens a new group whose type is still unknown: the type record inside its block sets it
  // through group().
  void onChartFormat(const BodyReader& body) {
    model::CChartGroup& g = chart_.groups.emplace_back();
    g.varyColors = (body.u16(16) & 0x0001) != 0;
    g.order = body.u16(18);
    g.secondaryAxes = secondary_;
  }

  void setType(model::ChartType type) {
    if (model::CChartGroup* g = group()) g->type = type;
  }

  void onBar(const BodyReader& body) {
    model::CChartGroup* g = group();
    if (g == nullptr) return;
    g->type = model::ChartType::Bar;
    g->overlap = body.i16(0);
    g->gapWidth = body.u16(2);
    std::uint16_t flags = body.u16(4);
    g->horizontal = (flags & 0x0001) != 0;
    g->grouping = groupingOf((flags & 0x0002) != 0, (flags & 0x0004) != 0);
  }

  void onLineOrArea(std::uint16_t id, const BodyReader& body) {
    model::CChartGroup* g = group();
    if (g == nullptr) return;
    g->type = id == kLine ? model::ChartType::Line : model::ChartType::Area;
    std::uint16_t flags = body.u16(0);
    g->grouping = groupingOf((flags & 0x0001) != 0, (flags & 0x0002) != 0);
  }

  void onPie(const BodyReader& body) {
    model::CChartGroup* g = group();
    if (g == nullptr) return;
    g->firstSliceAngle = body.u16(0);
    g->holeSize = body.u16(2);
    // A hole size above 0 is what tells a doughnut from a pie, as both come in the same record.
    g->type = g->holeSize > 0 ? model::ChartType::Doughnut : model::ChartType::Pie;
  }

  void onScatter(const BodyReader& body) {
    model::CChartGroup* g = group();
    if (g == nullptr) return;
    bool bubbles = (body.u16(4) & 0x0001) != 0;
    g->type = bubbles ? model::ChartType::Bubble : model::ChartType::Scatter;
    if (bubbles) g->bubbleScale = body.u16(0);
  }

  void onChart3D(const BodyReader& body) {
    if (model::CChartGroup* g = group()) g->threeD = true;
    model::CChart3D& v = chart_.view3D;
    v.present = true;
    v.rotation = body.u16(0);
    v.elevation = body.i16(2);
    v.perspective = body.u16(4);
    v.heightPercent = body.u16(6);
    v.depthPercent = body.u16(8);
    // The bit is stored inverted: a clear bit 0 means right-angle axes.
    v.rightAngleAxes = (body.u16(12) & 0x0001) == 0;
  }

  void onAxis(const BodyReader& body) {
    std::uint16_t kind = body.u16(0);
    // The bound on `kind` keeps the cast below to the three axis kinds, and the count stops at 16
    // axes. An axis turned down here leaves axis_ unset, so axis() is null throughout its block.
    if (kind > 2 || chart_.axes.size() >= 16) return;
    model::CChartAxis& a = chart_.axes.emplace_back();
    a.kind = static_cast<model::ChartAxisKind>(kind);
    a.secondary = secondary_;
    axis_ = true;
    axisLine_ = -1;
  }

  void onValueRange(const BodyReader& body) {
    model::CChartAxis* a = axis();
    if (a == nullptr) return;
    a->hasScale = true;
    std::uint16_t flags = body.u16(40);
    // A value that is no number (NaN, an infinity) is no scale a program can draw: it is
    // taken as the automatic one.
    auto scaleValue = [&](std::size_t offset, std::uint16_t autoBit, double& value, bool& automatic) {
      value = body.f64(offset);
      automatic = (flags & autoBit) != 0;
      if (!std::isfinite(value)) {
        value = 0;
        automatic = true;
      }
    };
    scaleValue(0, 0x0001, a->min, a->autoMin);
    scaleValue(8, 0x0002, a->max, a->autoMax);
    scaleValue(16, 0x0004, a->majorUnit, a->autoMajor);
    scaleValue(24, 0x0008, a->minorUnit, a->autoMinor);
    scaleValue(32, 0x0010, a->crossesAt, a->autoCross);
    a->logarithmic = (flags & 0x0020) != 0;
    a->reversed = (flags & 0x0040) != 0;
  }

  // Clears what the previous text left, so that a text without an OBJECTLINK keeps link_ at 0 and
  // is dropped by finishText().
  void onText(const BodyReader& body) {
    text_ = {};
    textFlags_ = body.u16(24);
    link_ = 0;
    linkSeries_ = linkPoint_ = 0xFFFF;
  }

  void onObjectLink(const BodyReader& body) {
    if (top() != kText) return;
    link_ = body.u16(0);
    linkSeries_ = body.u16(2);
    linkPoint_ = body.u16(4);
  }

  // OBJECTLINK said what the text belongs to: the chart's title (1), the value (2),
  // category (3) or series (7) axis' title of the axes being read, or a data label (4).
  void finishText() {
    text_.automatic = (textFlags_ & 0x0010) != 0;
    bool deleted = (textFlags_ & 0x0040) != 0;
    // Searches from the newest axis backwards for one of the right kind in the same primary or
    // secondary set. The axis must already have been read, or the title is lost.
    auto axisTitle = [&](model::ChartAxisKind kind) {
      for (auto it = chart_.axes.rbegin(); it != chart_.axes.rend(); ++it) {
        if (it->kind == kind && it->secondary == secondary_) {
          it->title = text_;
          it->title.present = !deleted;
          return;
        }
      }
    };
    switch (link_) {
      case 1:
        chart_.title = text_;
        chart_.title.present = !deleted;
        break;
      case 2: axisTitle(model::ChartAxisKind::Value); break;
      case 3: axisTitle(model::ChartAxisKind::Category); break;
      case 7: axisTitle(model::ChartAxisKind::Series); break;
      case 4:
        if (linkSeries_ < chart_.series.size() && !deleted) {
          model::CChartSeries& s = chart_.series[linkSeries_];
          model::CDataLabels shown = labelsOf(textFlags_, false);
          if (linkPoint_ == 0xFFFF) {
            // Labels already set by an ATTACHEDLABEL take precedence over those a TEXT record
            // implies.
            if (!s.labels.any()) s.labels = shown;
          } else {
            // Only points that already have a format of their own can take the labels; no point is
            // added for a text.
            for (model::CChartPointFormat& p : s.points) {
              if (p.point == linkPoint_ && !p.labels.any()) p.labels = shown;
            }
          }
        }
        break;
      default: break;
    }
  }

  // A cached value after SIINDEX: the row is the point, the column the series.
  void onCachedValue(std::uint16_t id, const BodyReader& body) {
    // Kind 1 fills the value cache and kind 2 the category cache; cells under any other kind are
    // skipped.
    if (cacheKind_ != 1 && cacheKind_ != 2) return;
    std::uint16_t point = body.u16(0);
    std::uint16_t seriesIndex = body.u16(2);
    // The series must have been read before its cached cells. A blank cell adds no entry, so a gap
    // shows as a missing index in the cache.
    if (seriesIndex >= chart_.series.size() || id == kBlank) return;
    model::CChartSeries& s = chart_.series[seriesIndex];
    std::vector<model::CChartCacheValue>& cache = cacheKind_ == 1 ? s.valueCache : s.categoryCache;
    model::CChartCacheValue& v = cache.emplace_back();
    v.index = point;
    if (id == kNumber) {
      v.number = body.f64(6);
    } else {
      v.isText = true;
      v.text = countedText(body, 6, CountWidth::Word, c_.biff8(), c_.codePage);
    }
  }

  ReaderContext& c_;
  model::CChart& chart_;
  std::vector<std::uint16_t> stack_;
  // Counts all open blocks, including those too deep to be on stack_, and so is never less than
  // the stack's size.
  std::size_t depth_ = 0;
  std::uint16_t last_ = 0;
  bool secondary_ = false;
  bool axis_ = false;
  // -1 means that no AXISLINEFORMAT is waiting for its LINEFORMAT.
  int axisLine_ = -1;
  // Borrowed pointers into the chart's own series, points or groups; null while no DATAFORMAT is
  // in force.
  model::CChartFormat* format_ = nullptr;
  model::CDataLabels* labels_ = nullptr;
  model::CChartText text_;
  std::uint16_t textFlags_ = 0;
  // 0xFFFF in linkPoint_ means the whole series, as it does in a DATAFORMAT.
  std::uint16_t link_ = 0, linkSeries_ = 0xFFFF, linkPoint_ = 0xFFFF;
  std::uint16_t cacheKind_ = 0;
};

}  // namespace

void readChartSubstream(ReaderContext& c, model::CChart& chart, bool leaveEof) {
  chart.recordsFormat = c.fileFormat;
  ChartBuilder builder(c, chart);
  while (c.stream.readRecord()) {
    std::uint16_t id = c.stream.header().id;
    if (id == kEof || isBofRecord(id)) {
      // A BOF is put back whatever `leaveEof` says, because it starts a substream the caller has
      // to read. An EOF is put back only on request.
      if (leaveEof || id != kEof) c.stream.unreadRecord();
      break;
    }
    // A body longer than any record was skipped unread: there is nothing to keep.
    if (!c.stream.bodyFits()) continue;
    BodyReader body = c.body();
    // Stored before it is interpreted, so records the builder ignores are kept as well, BEGIN and
    // END among them.
    chart.records.push_back({id, std::vector<std::uint8_t>(c.stream.body().begin(), c.stream.body().end())});
    builder.add(id, body);
    builder.noteLast(id);
  }
  // Reached also when the stream ends without an EOF, so a truncated chart still gets its groups
  // resolved and its caches sorted.
  builder.finish();
}

// Replaces any charts the sheet held with the single one read here. The EOF stays in the stream
// for the caller, which ends the sheet on it.
void readChartSheet(ReaderContext& c, model::CWorksheet& sheet) {
  sheet.SheetType = 2;
  sheet.Charts.clear();
  readChartSubstream(c, sheet.Charts.emplace_back(), true);
}

}  // namespace qvorn::biff
