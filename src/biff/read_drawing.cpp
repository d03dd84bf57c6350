// A BIFF8 sheet's drawing: its MSODRAWING records (continued by CONTINUE records) hold
// one stream of Office drawing records, a container per shape; after a shape's client
// data the shape's OBJ record follows, after its client text box its TXO record with
// the text in CONTINUE records. At the sheet's EOF the shapes are made, in z-order, from
// the stream and the OBJ and TXO records paired with them in order. Comments keep their
// shapes (read_comments.cpp); form controls and objects this reader does not keep are
// counted as passed over.

#include <algorithm>
#include <cmath>
#include <optional>

#include "biff/office_art.h"
#include "biff/reader_context.h"

namespace qvorn::biff {

namespace {

namespace art = office_art;
using model::CDrawingObject;
using model::DrawingKind;

constexpr std::size_t kTextRunSize = 8;
constexpr int kMaxGroupDepth = 32;

void onDrawing(ReaderContext& c) {
  if (c.biff8() && c.inSheet && c.sheet() != nullptr) appendSheetDrawing(c);
}

// TXO: its text in the CONTINUE records after it, then its formatting runs (8 bytes
// each, the last one marking the text's end).
void onTextObject(ReaderContext& c) {
  if (!c.biff8() || !c.inSheet || c.sheet() == nullptr) return;
  BodyReader body = c.body();
  SheetDrawingRecords::Text text;
  text.alignment = body.u16(0);
  text.rotation = body.u16(2);
  std::size_t count = body.u16(10);
  std::size_t runBytes = body.u16(12);
  if (count > 0) {
    text.text = readTextObjectText(c, count);
    if (runBytes > 0 && readRecordWithId(c, kContinueRecord)) {
      BodyReader runs = c.body();
      for (std::size_t at = 0; runs.has(at, kTextRunSize); at += kTextRunSize) {
        std::uint16_t start = runs.u16(at);
        if (start >= text.text.size()) break;
        if (!text.runs.empty() && start <= text.runs.back().start) continue;
        text.runs.push_back(TextRun{start, runs.u16(at + 2)});
      }
    }
  }
  c.drawing.texts.push_back(std::move(text));
}

// What one shape container says.
struct ShapeRecords {
  std::uint32_t flags = 0;
  std::uint16_t shapeType = 0;
  art::Properties properties;
  bool anchored = false;
  model::CDrawingAnchor anchor;
  model::CDrawingRect child, group;
  const SheetDrawingRecords::Object* object = nullptr;
  const SheetDrawingRecords::Text* text = nullptr;
};

model::CDrawingRect rectangleOf(const BodyReader& body) {
  return {body.i32(0), body.i32(4), body.i32(8), body.i32(12)};
}

class ShapeBuilder {
 public:
  ShapeBuilder(ReaderContext& c, model::CWorksheet& sheet)
      : c_(c), sheet_(sheet), records_(c.drawing), bytes_(records_.stream) {}

  void build() {
    art::RecordWalk walk(bytes_, 0, bytes_.size());
    art::Record record;
    while (walk.next(record)) {
      if (record.type == art::kDgContainer) children(record, sheet_.Drawing.objects, nullptr, 0);
    }
    // Objects no shape took: counted by their type (a sheet whose writer left the
    // drawing records out).
    for (std::size_t i = nextObject_; i < records_.objects.size(); ++i) passOver(records_.objects[i]);
  }

 private:
  void children(const art::Record& container, std::vector<CDrawingObject>& into, const CDrawingObject* group,
                int depth) {
    art::RecordWalk walk(bytes_, container.body, container.end);
    art::Record record;
    while (walk.next(record)) {
      if (record.type == art::kSpgrContainer && depth < kMaxGroupDepth) {
        groupContainer(record, into, group, depth + 1);
      } else if (record.type == art::kSpContainer) {
        ShapeRecords shape = readShape(record);
        if ((shape.flags & (art::kShapePatriarch | art::kShapeDeleted)) != 0) continue;
        if (std::optional<CDrawingObject> made = objectOf(shape, group)) into.push_back(std::move(*made));
      }
    }
  }

  // A group container: its first shape container is the group's own shape (the
  // patriarch's, for the drawing's top-level group), the rest its members.
  void groupContainer(const art::Record& container, std::vector<CDrawingObject>& into, const CDrawingObject* outer,
                      int depth) {
    art::RecordWalk walk(bytes_, container.body, container.end);
    art::Record first;
    if (!walk.next(first) || first.type != art::kSpContainer) {
      children(container, into, outer, depth);
      return;
    }
    ShapeRecords shape = readShape(first);
    art::Record rest{container.version, container.instance, container.type, first.end, container.end, false};
    if ((shape.flags & art::kShapePatriarch) != 0) {
      children(rest, into, outer, depth);
      return;
    }
    std::optional<CDrawingObject> group = objectOf(shape, outer);
    if (!group || group->kind != DrawingKind::Group) {
      // Not a group after all: its members stand on their own.
      if (group) into.push_back(std::move(*group));
      children(rest, into, outer, depth);
      return;
    }
    children(rest, group->children, &*group, depth);
    if (!group->children.empty()) into.push_back(std::move(*group));
  }

  ShapeRecords readShape(const art::Record& container) {
    ShapeRecords shape;
    art::RecordWalk walk(bytes_, container.body, container.end);
    art::Record record;
    while (walk.next(record)) {
      BodyReader body(std::span<const std::uint8_t>(bytes_).subspan(record.body, record.size()));
      switch (record.type) {
        case art::kSp:
          shape.shapeType = record.instance;
          shape.flags = body.u32(4);
          break;
        case art::kSpgr: shape.group = rectangleOf(body); break;
        case art::kOpt:
        case art::kTertiaryOpt: art::readProperties(bytes_, record, shape.properties); break;
        case art::kChildAnchor: shape.child = rectangleOf(body); break;
        case art::kClientAnchor:
          if (body.size() >= 18) {
            std::uint16_t flags = body.u16(0);
            shape.anchored = true;
            shape.anchor.moveWithCells = (flags & 1) == 0;
            shape.anchor.sizeWithCells = (flags & 2) == 0;
            shape.anchor.from = {body.u16(2), std::min<std::uint16_t>(body.u16(4), 1023), body.u16(6),
                                 std::min<std::uint16_t>(body.u16(8), 255)};
            shape.anchor.to = {body.u16(10), std::min<std::uint16_t>(body.u16(12), 1023), body.u16(14),
                               std::min<std::uint16_t>(body.u16(16), 255)};
          }
          break;
        case art::kClientData:
          if (shape.object == nullptr && nextObject_ < records_.objects.size()) shape.object = &records_.objects[nextObject_++];
          break;
        case art::kClientTextbox:
          // A comment's text record went to the comment.
          if (shape.text == nullptr && (shape.object == nullptr || shape.object->type != art::kObjectNote) &&
              nextText_ < records_.texts.size()) {
            shape.text = &records_.texts[nextText_++];
          }
          break;
        default: break;
      }
    }
    return shape;
  }

  void passOver(const SheetDrawingRecords::Object& object) {
    if (object.madeByUser && object.type != art::kObjectNote) noteDrawingObject(c_, object.type);
  }

  // The kind a shape's object type makes, with the shape type it draws.
  static bool kindOf(std::uint16_t objectType, std::uint16_t& shapeType, DrawingKind& kind) {
    namespace spt = model::shape_type;
    switch (objectType) {
      case art::kObjectGroup: kind = DrawingKind::Group; return true;
      case art::kObjectLine: kind = DrawingKind::Shape; shapeType = spt::kLine; return true;
      case art::kObjectRectangle: kind = DrawingKind::Shape; shapeType = spt::kRectangle; return true;
      case art::kObjectOval: kind = DrawingKind::Shape; shapeType = spt::kEllipse; return true;
      case art::kObjectArc: kind = DrawingKind::Shape; shapeType = spt::kArc; return true;
      case art::kObjectPolygon: kind = DrawingKind::Shape; shapeType = spt::kRectangle; return true;
      case art::kObjectChart: kind = DrawingKind::Chart; return true;
      case art::kObjectText: kind = DrawingKind::TextBox; shapeType = spt::kTextBox; return true;
      case art::kObjectPicture: kind = DrawingKind::Picture; return true;
      case art::kObjectOfficeArt:
        if (shapeType == spt::kTextBox) {
          kind = DrawingKind::TextBox;
        } else if (shapeType == spt::kPictureFrame) {
          kind = DrawingKind::Picture;
        } else {
          kind = DrawingKind::Shape;
          if (shapeType != spt::kLine && shapeType != spt::kEllipse && shapeType != spt::kRoundRectangle &&
              shapeType != spt::kArc) {
            shapeType = spt::kRectangle;
          }
        }
        return true;
      default: return false;
    }
  }

  // A member's anchor: where its place in the group's coordinates falls in the group's
  // cells, each corner taken as a fraction of the way across the group's anchor.
  static model::CDrawingAnchor memberAnchor(const CDrawingObject& group, const model::CDrawingRect& place) {
    const model::CDrawingRect& bounds = group.groupBounds;
    model::CDrawingAnchor anchor = group.anchor;
    double width = static_cast<double>(bounds.right) - bounds.left;
    double height = static_cast<double>(bounds.bottom) - bounds.top;
    if (width <= 0 || height <= 0) return anchor;
    auto across = [](std::uint32_t cell, std::uint16_t offset, double unit) { return cell + offset / unit; };
    double left = across(group.anchor.from.col, group.anchor.from.colOffset, 1024);
    double right = across(group.anchor.to.col, group.anchor.to.colOffset, 1024);
    double top = across(group.anchor.from.row, group.anchor.from.rowOffset, 256);
    double bottom = across(group.anchor.to.row, group.anchor.to.rowOffset, 256);
    auto corner = [](double from, double to, double part) { return from + (to - from) * std::clamp(part, 0.0, 1.0); };
    auto cellOf = [](double position, double unit, std::uint32_t& cell, std::uint16_t& offset) {
      auto units = static_cast<std::uint64_t>(std::llround(position * unit));  // whole offsets
      cell = static_cast<std::uint32_t>(units / static_cast<std::uint64_t>(unit));
      offset = static_cast<std::uint16_t>(units % static_cast<std::uint64_t>(unit));
    };
    std::uint32_t cell = 0;
    cellOf(corner(left, right, (place.left - bounds.left) / width), 1024, cell, anchor.from.colOffset);
    anchor.from.col = static_cast<std::uint16_t>(cell);
    cellOf(corner(left, right, (place.right - bounds.left) / width), 1024, cell, anchor.to.colOffset);
    anchor.to.col = static_cast<std::uint16_t>(cell);
    cellOf(corner(top, bottom, (place.top - bounds.top) / height), 256, anchor.from.row, anchor.from.rowOffset);
    cellOf(corner(top, bottom, (place.bottom - bounds.top) / height), 256, anchor.to.row, anchor.to.rowOffset);
    return anchor;
  }

  std::optional<CDrawingObject> objectOf(const ShapeRecords& shape, const CDrawingObject* group) {
    if (shape.object == nullptr) return std::nullopt;  // no OBJ: nothing says what it is
    const SheetDrawingRecords::Object& object = *shape.object;
    CDrawingObject made;
    made.shapeType = shape.shapeType;
    if (object.type == art::kObjectNote && shape.anchored) {
      // A comment's box: where it is goes to the comment its id names.
      if (model::CComment* comment = sheet_.Comments.findByObjectId(static_cast<std::int16_t>(object.id))) {
        comment->HasBox = true;
        comment->Box = shape.anchor;
      }
    }
    if (object.type == art::kObjectNote || !kindOf(object.type, made.shapeType, made.kind)) {
      passOver(object);
      return std::nullopt;
    }
    made.id = object.id;
    if (shape.anchored) {
      made.anchor = shape.anchor;
    } else if (group != nullptr) {
      made.anchor = memberAnchor(*group, shape.child);
    } else {
      passOver(object);  // a top-level shape with no place on the sheet
      return std::nullopt;
    }
    made.childBounds = shape.child;
    made.groupBounds = shape.group;
    const art::Properties& p = shape.properties;
    made.name = p.text(art::kPropName);
    made.description = p.text(art::kPropDescription);
    std::uint32_t groupFlags = p.value(art::kPropGroupFlags, 0);
    made.hidden = (groupFlags & art::kUseHidden) != 0 && (groupFlags & art::kHidden) != 0;
    made.flipH = (shape.flags & art::kShapeFlipH) != 0;
    made.flipV = (shape.flags & art::kShapeFlipV) != 0;
    if (made.kind == DrawingKind::Shape || made.kind == DrawingKind::TextBox) {
      std::uint32_t fill = p.value(art::kPropFillFlags, 0);
      bool filled = (fill & art::kUseFilled) == 0 || (fill & art::kFilled) != 0;
      if (made.shapeType == model::shape_type::kLine || made.shapeType == model::shape_type::kArc) filled = false;
      made.fillColor = filled ? art::colorOf(p.value(art::kPropFillColor, 0x00FFFFFF)) : CDrawingObject::kNoColor;
      std::uint32_t line = p.value(art::kPropLineFlags, 0);
      bool lined = (line & art::kUseLined) == 0 || (line & art::kLined) != 0;
      made.lineColor = lined ? art::colorOf(p.value(art::kPropLineColor, 0)) : CDrawingObject::kNoColor;
      made.lineWidth = p.value(art::kPropLineWidth, made.lineWidth);
      made.arrowStart = static_cast<model::Arrowhead>(std::min<std::uint32_t>(p.value(art::kPropLineStartArrow, 0), 5));
      made.arrowEnd = static_cast<model::Arrowhead>(std::min<std::uint32_t>(p.value(art::kPropLineEndArrow, 0), 5));
    }
    if (shape.text != nullptr) {
      made.text = shape.text->text;
      made.textRuns = shape.text->runs;
      made.textAlignment = shape.text->alignment;
      made.textRotation = shape.text->rotation;
    }
    if (made.kind == DrawingKind::Picture) {
      std::uint32_t pib = p.value(art::kPropPib, 0);
      const auto& images = c_.workbook.Pictures.images;
      if (pib == 0 || pib > images.size() || images[pib - 1].format == model::ImageFormat::Unknown) {
        passOver(object);  // its image is not in the store, or unreadable
        return std::nullopt;
      }
      made.picture = pib - 1;
      // An embedded or linked object is kept as its picture; the object itself is not.
      if (object.embedded) passOver(object);
    }
    if (made.kind == DrawingKind::Chart) {
      // Its chart substream followed its OBJ; a chart that was not read leaves the
      // object out (the chart is counted where its substream was passed over).
      if (object.chart >= sheet_.Charts.size()) return std::nullopt;
      made.chart = object.chart;
    }
    return made;
  }

  ReaderContext& c_;
  model::CWorksheet& sheet_;
  const SheetDrawingRecords& records_;
  std::span<const std::uint8_t> bytes_;
  std::size_t nextObject_ = 0;
  std::size_t nextText_ = 0;
};

}  // namespace

void appendSheetDrawing(ReaderContext& c) {
  std::vector<std::uint8_t>& stream = c.drawing.stream;
  auto body = c.stream.body();
  stream.insert(stream.end(), body.begin(), body.end());
  while (readRecordWithId(c, kContinueRecord)) {
    body = c.stream.body();
    stream.insert(stream.end(), body.begin(), body.end());
  }
}

void noteObjectRecord(ReaderContext& c, const SheetDrawingRecords::Object& object) {
  c.drawing.objects.push_back(object);
}

void endSheetDrawing(ReaderContext& c) {
  if (c.drawing.empty()) return;
  // What is passed over counts in the sheet, whose EOF may already have been met.
  bool inSheet = c.inSheet;
  c.inSheet = true;
  if (model::CWorksheet* sheet = c.sheet()) ShapeBuilder(c, *sheet).build();
  c.inSheet = inSheet;
  c.drawing.clear();
}

void addDrawingHandlers(HandlerTable& table) {
  table[art::kDrawingRecord] = onDrawing;
  table[art::kTextObjectRecord] = onTextObject;
  addDrawingGroupHandler(table);
}

}  // namespace qvorn::biff
