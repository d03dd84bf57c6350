/*
 * Turns the worksheets' drawing objects into package parts in two passes. planDrawings numbers the
 * drawings, charts and images of the whole workbook; its plan has to be in the context before the
 * writers run, because part names, relationship targets and content types are built from those
 * numbers. writeDrawingParts then lets a DrawingWriter produce one sheet's XML, which collects
 * relationship targets as it goes, and afterwards writes the relationships from that list and the
 * sheet's chart parts. Images belong to the package, not to a sheet, so writeMediaParts writes
 * them separately.
 */
#include "xlsx/drawing_part.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "model/drawing_layer.h"
#include "xlsx/chart_part.h"
#include "xlsx/drawingml_fill.h"
#include "xlsx/package_context.h"
#include "xlsx/part_stream.h"
#include "xlsx/relationships.h"

namespace qvorn::xlsx {

namespace {

using model::CDrawingObject;
using model::DrawingKind;

constexpr std::string_view kDrawingNamespace = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr std::string_view kMainDrawingNamespace = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kChartNamespace = "http://schemas.openxmlformats.org/drawingml/2006/chart";
// An inch is 914400 EMU: 9525 is one pixel at 96 to the inch, and 12700 is one point at 72 to the
// inch.
constexpr std::int64_t kEmuPerPixel = 9525;
constexpr std::int64_t kEmuPerPoint = 12700;
constexpr double kPixelsPerCharacter = 7;  // the default font's digit width
constexpr std::int64_t kDefaultColumnPixels = 64;

const char* contentTypeOf(model::ImageFormat format) {
  switch (format) {
    case model::ImageFormat::Png: return "image/png";
    case model::ImageFormat::Jpeg: return "image/jpeg";
    case model::ImageFormat::Emf: return "image/x-emf";
    case model::ImageFormat::Wmf: return "image/x-wmf";
    case model::ImageFormat::Dib: return "image/bmp";
    case model::ImageFormat::Pict: return "image/pict";
    case model::ImageFormat::Tiff: return "image/tiff";
    // Leaves the switch for the generic type below. With no default label, the compiler can warn
    // when a new format lacks a case.
    case model::ImageFormat::Unknown: break;
  }
  return "application/octet-stream";
}

// Cell positions in EMU: columns by their widths (in characters of the default font's
// digit), rows by their heights, the defaults elsewhere; hidden ones take none.
class SheetGeometry {
 public:
  // Converts the row heights once, up front. The sheet is kept by reference and must outlive this
  // object, as column widths are looked up on each call.
  explicit SheetGeometry(const model::CWorksheet& sheet) : sheet_(sheet) {
    defaultRow_ = static_cast<std::int64_t>(std::llround(sheet.StandardRowHeight * kEmuPerPoint));
    for (std::size_t i = 0; i < sheet.RowFormats.size(); ++i) {
      const model::CRowFormat& row = sheet.RowFormats.at(i);
      // A hidden row is stored as 0 and not skipped, because a row missing from the map counts as
      // having the default height.
      std::int64_t height = row.Hidden ? 0 : static_cast<std::int64_t>(std::llround(row.Height * kEmuPerPoint));
      rows_[row.Row] = height;
    }
  }
  std::int64_t columnWidth(std::uint32_t col) const {
    if (model::Position p = sheet_.ColumnFormats.findByColumn(static_cast<std::int32_t>(col))) {
      const model::CColumnFormat& format = sheet_.ColumnFormats.at(*p);
      if (format.Hidden) return 0;
      // Rounds to whole pixels before going to EMU: a width of 8.43 gives 59.01, so 59 pixels, or
      // 561975 EMU.
      return static_cast<std::int64_t>(std::llround(format.Width * kPixelsPerCharacter)) * kEmuPerPixel;
    }
    return kDefaultColumnPixels * kEmuPerPixel;
  }
  std::int64_t rowHeight(std::uint32_t row) const {
    auto found = rows_.find(row);
    return found != rows_.end() ? found->second : defaultRow_;
  }
  std::int64_t columnOffset(const model::CDrawingCorner& corner) const {
    // The offset is in 1024ths of the column's width: 512 in a default column of 609600 EMU gives
    // 304800. Multiplying first keeps the precision the integer division would lose; a hidden
    // column gives 0.
    return columnWidth(corner.col) * corner.colOffset / 1024;
  }
  std::int64_t rowOffset(const model::CDrawingCorner& corner) const {
    // Here the offset is in 256ths of the row's height: 128 in a row of 190500 EMU gives 95250.
    return rowHeight(corner.row) * corner.rowOffset / 256;
  }
  std::int64_t x(const model::CDrawingCorner& corner) const {
    std::int64_t at = 0;
    // Adds up each column to the left, so the cost grows with the column number.
    for (std::uint32_t c = 0; c < corner.col; ++c) at += columnWidth(c);
    return at + columnOffset(corner);
  }
  std::int64_t y(const model::CDrawingCorner& corner) const {
    // Starts as if each row above had the default height, then corrects for those with a format of
    // their own. With a default of 190500 EMU and row 3 hidden, row 10 starts at 1905000 - 190500
    // = 1714500.
    std::int64_t at = static_cast<std::int64_t>(corner.row) * defaultRow_;
    for (auto it = rows_.begin(); it != rows_.end() && it->first < corner.row; ++it) at += it->second - defaultRow_;
    return at + rowOffset(corner);
  }

 private:
  const model::CWorksheet& sheet_;
  std::int64_t defaultRow_ = 0;
  // Ordered by row, which lets y() stop at the first row that is not above the corner.
  std::map<std::uint32_t, std::int64_t> rows_;
};

const char* geometryOf(const CDrawingObject& o) {
  namespace spt = model::shape_type;
  switch (o.shapeType) {
    case spt::kLine: return "line";
    case spt::kEllipse: return "ellipse";
    case spt::kRoundRectangle: return "roundRect";
    case spt::kArc: return "arc";
    // Shape types without a case here are drawn as rectangles, so a shape never lacks a geometry.
    default: return "rect";
  }
}

const char* arrowheadName(model::Arrowhead head) {
  switch (head) {
    case model::Arrowhead::Triangle: return "triangle";
    case model::Arrowhead::Stealth: return "stealth";
    case model::Arrowhead::Diamond: return "diamond";
    case model::Arrowhead::Oval: return "oval";
    case model::Arrowhead::Open: return "arrow";
    case model::Arrowhead::None: break;
  }
  return "none";
}

// Characters XML cannot carry become spaces; line breaks stay.
std::u16string xmlSafe(std::u16string_view text) {
  std::u16string safe(text);
  for (char16_t& unit : safe) {
    // One unit replaces one unit, so the length is unchanged and the start positions in textRuns
    // still fit the result. A carriage return becomes a space as well.
    if (unit < 0x20 && unit != u'\t' && unit != u'\n') unit = u' ';
    if (unit == 0xFFFE || unit == 0xFFFF) unit = u' ';
  }
  return safe;
}

// Writes the drawing of one sheet, and is used once per sheet: the object ids and the list of
// targets build up during write(). The targets belong to the caller, who needs them after the
// writer is gone.
class DrawingWriter {
 public:
  DrawingWriter(PackageContext& context, std::size_t sheetIndex, std::vector<std::string>& targets)
      : context_(context),
        workbook_(context.workbook),
        sheet_(workbook_.Worksheets.at(sheetIndex)),
        sheetIndex_(sheetIndex),
        geometry_(sheet_),
        targets_(targets) {}

  void write(xmldom::XmlWriter& out) {
    out.startElement("xdr:wsDr");
    out.attribute("xmlns:xdr", kDrawingNamespace);
    out.attribute("xmlns:a", kMainDrawingNamespace);
    out.attribute("xmlns:r", kRelationshipsNamespace);
    out.attribute("xmlns:c", kChartNamespace);
    for (const CDrawingObject& o : sheet_.Drawing.objects) {
      if (!model::isWritableDrawingObject(workbook_, sheet_, o)) continue;
      out.startElement("xdr:twoCellAnchor");
      const model::CDrawingAnchor& a = o.anchor;
      // Not moving with the cells wins over the size flag: such an object is "absolute" even if
      // sizeWithCells is set.
      out.attribute("editAs", !a.moveWithCells ? "absolute" : (a.sizeWithCells ? "twoCell" : "oneCell"));
      // The schema fixes the order of the anchor's children: from, to, the object, then
      // clientData.
      corner(out, "xdr:from", a.from);
      corner(out, "xdr:to", a.to);
      object(out, o);
      out.emptyElement("xdr:clientData");
      out.endElement();
    }
    out.endElement();
  }

 private:
  // Column and row go out as the model counts them, from zero, and the offsets as EMU from the
  // cell's edge.
  void corner(xmldom::XmlWriter& out, std::string_view element, const model::CDrawingCorner& c) {
    out.startElement(element);
    simple(out, "xdr:col", std::to_string(c.col));
    simple(out, "xdr:colOff", std::to_string(geometry_.columnOffset(c)));
    simple(out, "xdr:row", std::to_string(c.row));
    simple(out, "xdr:rowOff", std::to_string(geometry_.rowOffset(c)));
    out.endElement();
  }

  static void simple(xmldom::XmlWriter& out, std::string_view element, const std::string& text) {
    out.startElement(element);
    out.text(std::string_view(text));
    out.endElement();
  }

  // An id is the target's position in the list plus one, so the first target is rId1. A target
  // already listed keeps its id, so two pictures of one image share a relationship. Entries must
  // only be appended: moving one would break ids already written.
  std::string relationFor(std::string target) {
    auto found = std::find(targets_.begin(), targets_.end(), target);
    // insert returns an iterator into the vector as it is after any reallocation, so the
    // subtraction below stays valid.
    if (found == targets_.end()) found = targets_.insert(targets_.end(), std::move(target));
    return "rId" + std::to_string(found - targets_.begin() + 1);
  }

  void names(xmldom::XmlWriter& out, std::string_view element, const CDrawingObject& o, const char* fallback) {
    out.startElement(element);
    // Ids are unique within the drawing, across kinds and nested group members. The counter starts
    // at 1 and is raised first, so the first object gets id 2 and the fallback name "Picture 1"; a
    // chart after it gets id 3 and "Chart 2".
    out.attribute("id", std::to_string(++lastId_));
    if (o.name.empty()) {
      out.attribute("name", std::string(fallback) + " " + std::to_string(lastId_ - 1));
    } else {
      // The temporary string lives until the end of the full expression, so the view is valid for
      // the call.
      out.attribute("name", std::u16string_view(xmlSafe(o.name)));
    }
    if (!o.description.empty()) out.attribute("descr", std::u16string_view(xmlSafe(o.description)));
    if (o.hidden) out.attribute("hidden", "1");
    out.endElement();
  }

  // Writes the object's box in EMU from the sheet's top left corner, worked out from the same
  // anchor corners that the cell anchor uses.
  void transform(xmldom::XmlWriter& out, std::string_view element, const CDrawingObject& o, bool group) {
    std::int64_t left = geometry_.x(o.anchor.from), top = geometry_.y(o.anchor.from);
    // An end corner before the start corner gives a size of 0, since an extent must not be
    // negative.
    std::int64_t width = std::max<std::int64_t>(0, geometry_.x(o.anchor.to) - left);
    std::int64_t height = std::max<std::int64_t>(0, geometry_.y(o.anchor.to) - top);
    out.startElement(element);
    if (o.flipH) out.attribute("flipH", "1");
    if (o.flipV) out.attribute("flipV", "1");
    static constexpr const char* kParts[] = {"a:off", "a:ext", "a:chOff", "a:chExt"};
    // Even steps write the position and odd ones the size. A group repeats both as its child
    // offset and extent, so its members' coordinates are neither shifted nor scaled and can be
    // sheet positions too.
    for (std::size_t k = 0; k < (group ? 4u : 2u); ++k) {
      bool offset = k % 2 == 0;
      out.startElement(kParts[k]);
      out.attribute(offset ? "x" : "cx", std::to_string(offset ? left : width));
      out.attribute(offset ? "y" : "cy", std::to_string(offset ? top : height));
      out.endElement();
    }
    out.endElement();
  }

  void object(xmldom::XmlWriter& out, const CDrawingObject& o) {
    switch (o.kind) {
      case DrawingKind::Picture: picture(out, o); break;
      case DrawingKind::Chart: chart(out, o); break;
      // group() calls back here for its members, so nested groups are written to whatever depth
      // they have.
      case DrawingKind::Group: group(out, o); break;
      case DrawingKind::TextBox:
      case DrawingKind::Shape: shape(out, o); break;
    }
  }

  void picture(xmldom::XmlWriter& out, const CDrawingObject& o) {
    out.startElement("xdr:pic");
    out.startElement("xdr:nvPicPr");
    names(out, "xdr:cNvPr", o, "Picture");
    out.startElement("xdr:cNvPicPr");
    out.startElement("a:picLocks");
    out.attribute("noChangeAspect", "1");
    out.endElement();
    out.endElement();
    out.endElement();
    out.startElement("xdr:blipFill");
    out.startElement("a:blip");
    // The path is relative to xl/drawings and must name the part writeMediaParts creates; both
    // take the name from mediaName.
    out.attribute("r:embed", std::string_view(relationFor("../media/" + context_.drawings.mediaName(workbook_, o.picture))));
    out.endElement();
    out.startElement("a:stretch");
    // The empty rectangle has no insets, so the image is stretched over the whole box.
    out.emptyElement("a:fillRect");
    out.endElement();
    out.endElement();
    out.startElement("xdr:spPr");
    transform(out, "a:xfrm", o, false);
    preset(out, "rect");
    out.endElement();
    out.endElement();
  }

  void chart(xmldom::XmlWriter& out, const CDrawingObject& o) {
    // The number planDrawings gave this chart; writeDrawingParts uses it again to name the chart
    // part that the relationship below points to.
    std::size_t number = context_.drawings.chartNumber(sheetIndex_, o.chart);
    out.startElement("xdr:graphicFrame");
    out.attribute("macro", "");
    out.startElement("xdr:nvGraphicFramePr");
    names(out, "xdr:cNvPr", o, "Chart");
    out.emptyElement("xdr:cNvGraphicFramePr");
    out.endElement();
    // A graphic frame has its transform in the spreadsheet drawing namespace, whereas pictures,
    // shapes and groups use a:xfrm.
    transform(out, "xdr:xfrm", o, false);
    out.startElement("a:graphic");
    out.startElement("a:graphicData");
    out.attribute("uri", kChartNamespace);
    out.startElement("c:chart");
    out.attribute("r:id", std::string_view(relationFor("../charts/chart" + std::to_string(number) + ".xml")));
    out.endElement();
    out.endElement();
    out.endElement();
    out.endElement();
  }

  void group(xmldom::XmlWriter& out, const CDrawingObject& o) {
    out.startElement("xdr:grpSp");
    out.startElement("xdr:nvGrpSpPr");
    names(out, "xdr:cNvPr", o, "Group");
    out.emptyElement("xdr:cNvGrpSpPr");
    out.endElement();
    out.startElement("xdr:grpSpPr");
    transform(out, "a:xfrm", o, true);
    out.endElement();
    for (const CDrawingObject& member : o.children) {
      // Members get no cell anchor, as only the outermost object has one; their own anchors still
      // give their positions through transform().
      if (model::isWritableDrawingObject(workbook_, sheet_, member)) object(out, member);
    }
    out.endElement();
  }

  static void preset(xmldom::XmlWriter& out, const char* geometry) {
    out.startElement("a:prstGeom");
    out.attribute("prst", geometry);
    // An empty list leaves the geometry's adjustments, such as a rounded corner's radius, at their
    // defaults.
    out.emptyElement("a:avLst");
    out.endElement();
  }

  void shape(xmldom::XmlWriter& out, const CDrawingObject& o) {
    bool textBox = o.kind == DrawingKind::TextBox;
    out.startElement("xdr:sp");
    out.attribute("macro", "");
    out.attribute("textlink", "");
    out.startElement("xdr:nvSpPr");
    names(out, "xdr:cNvPr", o, textBox ? "TextBox" : "Shape");
    out.startElement("xdr:cNvSpPr");
    if (textBox) out.attribute("txBox", "1");
    out.endElement();
    out.endElement();
    out.startElement("xdr:spPr");
    transform(out, "a:xfrm", o, false);
    // A text box is a rectangle whatever its shapeType says.
    preset(out, textBox ? "rect" : geometryOf(o));
    if (o.fillColor == CDrawingObject::kNoColor) {
      // Written out explicitly, because a missing fill would leave the choice to the reader's
      // defaults.
      out.emptyElement("a:noFill");
    } else {
      solidFill(out, o.fillColor);
    }
    out.startElement("a:ln");
    if (o.lineColor == CDrawingObject::kNoColor) {
      out.emptyElement("a:noFill");
    } else {
      // The width attribute has to come before the child elements, and the schema wants the fill,
      // the head end and the tail end in that order. lineWidth goes out unconverted, and the
      // attribute is read as EMU.
      out.attribute("w", std::to_string(o.lineWidth));
      solidFill(out, o.lineColor);
      if (o.arrowStart != model::Arrowhead::None) {
        out.startElement("a:headEnd");
        out.attribute("type", arrowheadName(o.arrowStart));
        out.endElement();
      }
      if (o.arrowEnd != model::Arrowhead::None) {
        out.startElement("a:tailEnd");
        out.attribute("type", arrowheadName(o.arrowEnd));
        out.endElement();
      }
    }
    out.endElement();
    out.endElement();
    // A text box gets a body even when empty; another shape gets one only if it has text.
    if (textBox || !o.text.empty()) textBody(out, o);
    out.endElement();
  }

  void runProperties(xmldom::XmlWriter& out, std::uint16_t fontIndex) {
    out.startElement("a:rPr");
    out.attribute("lang", "en-US");
    const model::CXFonts& fonts = workbook_.XFonts;
    // A font index outside the table leaves just the language, so the run takes inherited
    // formatting.
    if (fontIndex < fonts.size()) {
      const model::CXFont& font = fonts.at(fontIndex);
      // The size is in hundredths of a point, so a Height in twentieths is multiplied by 5: 200
      // becomes 1000, which is 10 points. The bounds are those the schema allows.
      out.attribute("sz", std::to_string(std::clamp<std::int64_t>(font.Height * 5, 100, 400000)));
      if (font.Style & model::xlFontStyleBold) out.attribute("b", "1");
      if (font.Style & model::xlFontStyleItalic) out.attribute("i", "1");
      if (font.Underline != 0) out.attribute("u", font.Underline == 2 || font.Underline == 0x22 ? "dbl" : "sng");
      if (font.Style & model::xlFontStyleStrikethrough) out.attribute("strike", "sngStrike");
      if (std::optional<std::int32_t> ref = model::ColorFromIndex(font.ColorIndex)) {
        auto c = static_cast<std::uint32_t>(*ref);
        // Swaps the first and third bytes, as the reference has red in its lowest byte and
        // solidFill wants it highest: 0x0000FF becomes 0xFF0000. Without a colour for the index,
        // no fill is written.
        solidFill(out, ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
      }
      std::string name = text::ansiToUtf8(font.Name);
      // The typeface must follow the fill in the schema's order.
      out.startElement("a:latin");
      out.attribute("typeface", std::string_view(name));
      out.endElement();
    }
    out.endElement();
  }

  // The text in paragraphs at its line breaks, each a run per piece of one font.
  void textBody(xmldom::XmlWriter& out, const CDrawingObject& o) {
    // Both tables have eight entries because textAlignment is masked to three bits for each: bits
    // 1 to 3 for horizontal, bits 4 to 6 for vertical. 0x24 gives 2 in both, so centred each way.
    static constexpr const char* kHorizontal[] = {"l", "l", "ctr", "r", "just", "l", "l", "dist"};
    static constexpr const char* kVertical[] = {"t", "t", "ctr", "b", "just", "t", "t", "dist"};
    out.startElement("xdr:txBody");
    out.startElement("a:bodyPr");
    out.attribute("vertOverflow", "clip");
    out.attribute("wrap", "square");
    out.attribute("rtlCol", "0");
    out.attribute("anchor", kVertical[(o.textAlignment >> 4) & 7]);
    out.endElement();
    out.emptyElement("a:lstStyle");
    std::u16string text = xmlSafe(o.text);
    // Not reset between paragraphs: positions only rise, so the run search never has to go back.
    std::size_t run = 0;
    std::size_t at = 0;
    // The body runs at least once, because a text body needs a paragraph even for empty text.
    // "ab\n" gives two paragraphs, the second empty.
    do {
      std::size_t end = std::min(text.find(u'\n', at), text.size());
      out.startElement("a:p");
      out.startElement("a:pPr");
      out.attribute("algn", kHorizontal[(o.textAlignment >> 1) & 7]);
      out.endElement();
      std::size_t piece = at;
      while (piece < end) {
        while (run + 1 < o.textRuns.size() && o.textRuns[run + 1].start <= piece) ++run;
        std::size_t next = end;
        // The piece ends at the next run's start or the line's end, whichever is first. "abcdef"
        // with runs at 0 and 3 becomes "abc" and "def".
        if (run + 1 < o.textRuns.size()) next = std::min<std::size_t>(next, o.textRuns[run + 1].start);
        if (next <= piece) next = end;
        out.startElement("a:r");
        // Text without runs takes font 0.
        runProperties(out, o.textRuns.empty() ? 0 : o.textRuns[run].font);
        out.startElement("a:t");
        out.text(std::u16string_view(text).substr(piece, next - piece));
        out.endElement();
        out.endElement();
        piece = next;
      }
      out.endElement();
      at = end + 1;
    } while (at <= text.size());
    out.endElement();
  }

  PackageContext& context_;
  const CWorkbook& workbook_;
  const model::CWorksheet& sheet_;
  std::size_t sheetIndex_;
  // Must stay declared after sheet_, since members are initialised in declaration order and the
  // geometry is built from it.
  SheetGeometry geometry_;
  std::vector<std::string>& targets_;
  std::int32_t lastId_ = 1;
};

}  // namespace

// Returns 0 for a chart not in the plan, which is free to mean that because numbers start at 1.
// planDrawings relies on this while the list is still growing.
std::size_t DrawingPlan::chartNumber(std::size_t sheet, std::uint32_t chart) const {
  for (const Chart& c : charts) {
    if (c.sheet == sheet && c.chart == chart) return c.number;
  }
  return 0;
}

// Meant for images the plan uses: an unused one has number 0 and no part.
std::string DrawingPlan::mediaName(const CWorkbook& workbook, std::uint32_t image) const {
  return "image" + std::to_string(media.at(image)) + "." + model::imageExtension(workbook.Pictures.images.at(image).format);
}

DrawingPlan planDrawings(const CWorkbook& workbook) {
  DrawingPlan plan;
  plan.sheetDrawing.assign(workbook.Worksheets.size(), 0);
  plan.media.assign(workbook.Pictures.images.size(), 0);
  std::size_t drawings = 0;
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) {
    const model::CWorksheet& sheet = workbook.Worksheets.at(i);
    // A chart sheet's drawing is its chart's alone (chartsheet_part.h).
    if (sheet.SheetType == 2 && !sheet.Charts.empty()) continue;
    bool any = false;
    model::forEachWritableDrawingObject(workbook, sheet, sheet.Drawing.objects, [&](const CDrawingObject& o) {
      any = true;
      // For now only a mark that the image is used; the numbers are given in the loop after the
      // sheets.
      if (o.kind == DrawingKind::Picture) plan.media[o.picture] = 1;
      // A chart shown by several objects of a sheet is added once, so they share one part.
      if (o.kind == DrawingKind::Chart && plan.chartNumber(i, o.chart) == 0) {
        plan.charts.push_back({i, o.chart, plan.charts.size() + 1});
      }
    });
    // Drawing numbers have no gaps: if the first and third of three sheets have objects, the
    // result is 1, 0, 2.
    if (any) plan.sheetDrawing[i] = ++drawings;
  }
  std::size_t next = 0;
  for (std::size_t k = 0; k < plan.media.size(); ++k) {
    if (plan.media[k] == 0) continue;
    // Images are numbered in store order, not in order of appearance: marks 1, 0, 1 become 1, 0,
    // 2.
    plan.media[k] = ++next;
    model::ImageFormat format = workbook.Pictures.images[k].format;
    // Kept unique because each format becomes a Default entry, and an extension may be declared
    // only once.
    if (std::find(plan.formats.begin(), plan.formats.end(), format) == plan.formats.end()) plan.formats.push_back(format);
  }
  return plan;
}

void writeDrawingContentTypes(xmldom::XmlWriter& out, const PackageContext& context) {
  const DrawingPlan& plan = context.drawings;
  for (model::ImageFormat format : plan.formats) {
    out.startElement("Default");
    out.attribute("Extension", model::imageExtension(format));
    out.attribute("ContentType", contentTypeOf(format));
    out.endElement();
  }
  // Part names here start with a slash, unlike the names given to writeXmlPart. Drawings and
  // charts need an entry each, as the xml extension alone does not tell their type.
  auto override = [&](const std::string& name, std::string_view type) {
    out.startElement("Override");
    out.attribute("PartName", std::string_view(name));
    out.attribute("ContentType", type);
    out.endElement();
  };
  for (std::size_t number : plan.sheetDrawing) {
    if (number != 0) {
      override("/xl/drawings/drawing" + std::to_string(number) + ".xml", "application/vnd.openxmlformats-officedocument.drawing+xml");
    }
  }
  for (const DrawingPlan::Chart& chart : plan.charts) {
    override("/xl/charts/chart" + std::to_string(chart.number) + ".xml",
             "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
  }
}

void writeDrawingParts(PackageContext& context, std::size_t sheetIndex) {
  std::size_t number = context.drawings.sheetDrawing.at(sheetIndex);
  if (number == 0) return;
  std::vector<std::string> targets;
  std::string name = "xl/drawings/drawing" + std::to_string(number) + ".xml";
  // Has to come before the relationships part, as writing the drawing is what fills the targets.
  writeXmlPart(context, name, [&](xmldom::XmlWriter& out) { DrawingWriter(context, sheetIndex, targets).write(out); });
  writeXmlPart(context, "xl/drawings/_rels/drawing" + std::to_string(number) + ".xml.rels", [&](xmldom::XmlWriter& out) {
    const std::string office(kOfficeRelationship);
    startRelationships(out);
    for (std::size_t k = 0; k < targets.size(); ++k) {
      // Targets come only from picture() and chart(), so one that is not under ../media/ is a
      // chart.
      bool image = targets[k].rfind("../media/", 0) == 0;
      // The same position plus one as in relationFor, so the ids match those in the drawing.
      relationship(out, "rId" + std::to_string(k + 1), office + (image ? "image" : "chart"), targets[k]);
    }
    out.endElement();
  });
  const model::CWorksheet& sheet = context.workbook.Worksheets.at(sheetIndex);
  // Charts of the whole workbook share one list, so those of other sheets are passed over.
  for (const DrawingPlan::Chart& chart : context.drawings.charts) {
    if (chart.sheet != sheetIndex) continue;
    writeChartPart(context, "xl/charts/chart" + std::to_string(chart.number) + ".xml", sheet.Charts.at(chart.chart));
  }
}

void writeMediaParts(PackageContext& context) {
  const CWorkbook& workbook = context.workbook;
  // k is the image's index in the picture store, which the plan's media list follows entry for
  // entry.
  for (std::uint32_t k = 0; k < context.drawings.media.size(); ++k) {
    if (context.drawings.media[k] == 0) continue;
    const std::vector<std::uint8_t>& bytes = workbook.Pictures.images[k].bytes;
    PartStream stream(context.deflate, context.options.level, "xl/media/" + context.drawings.mediaName(workbook, k));
    stream.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    stream.finish();
  }
}

}  // namespace qvorn::xlsx
