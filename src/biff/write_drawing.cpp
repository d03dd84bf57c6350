// A sheet's drawing as BIFF8 records: its drawing container (the patriarch group, then
// each object's shape container in z-order, a group's container holding its members,
// then each comment's box, whose NOTE records follow the drawing) is
// cut after each shape's client data, where the shape's OBJ record follows, and after a
// client text box, where its TXO follows with the text and formatting runs in CONTINUE
// records. A chart's substream follows its OBJ. Members of a group are placed in the
// group's coordinates, here its anchor's cells in 1/1024 of a column and 1/256 of a row.

#include <algorithm>
#include <deque>

#include "biff/chart_substream_writer.h"
#include "biff/drawing_writer.h"
#include "biff/office_art.h"
#include "biff/office_art_writer.h"
#include "biff/writer_context.h"
#include "model/drawing_layer.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

namespace art = office_art;
using model::CDrawingObject;
using model::DrawingKind;

// Longer text is cut to this many UTF-16 units before its TXO is written, so the count there and
// the end mark after the runs both fit 16 bits.
constexpr std::size_t kMaxText = 32767;

// Where the drawing's bytes are cut, and what follows the cut.
struct Cut {
  // An offset into the finished byte buffer. Cuts are added as the buffer grows, so they ascend,
  // and emit() relies on that when it subtracts one from the next.
  std::size_t at;
  // Borrowed: it points into the sheet's model or into commentBoxes_, and is read again only once
  // the whole drawing has been built.
  const CDrawingObject* object;
  std::uint16_t objectId;
  bool text;  // the TXO after the client text box; else the OBJ after the client data
  const model::CComment* comment;  // a comment's box: its OBJ is a note's
};

constexpr std::uint16_t kNote = 0x001C;

std::uint16_t objectTypeOf(const CDrawingObject& o) {
  namespace spt = model::shape_type;
  switch (o.kind) {
    case DrawingKind::Picture: return art::kObjectPicture;
    case DrawingKind::Chart: return art::kObjectChart;
    case DrawingKind::TextBox: return art::kObjectText;
    case DrawingKind::Group: return art::kObjectGroup;
    case DrawingKind::Shape: break;
  }
  // A shape type not listed here becomes a rectangle, as it does in shapeTypeOf. The two switches
  // have to agree, or the OBJ record and the drawing container would describe different shapes.
  switch (o.shapeType) {
    case spt::kLine: return art::kObjectLine;
    case spt::kEllipse: return art::kObjectOval;
    case spt::kArc: return art::kObjectArc;
    case spt::kRoundRectangle: return art::kObjectOfficeArt;
    default: return art::kObjectRectangle;
  }
}

std::uint16_t shapeTypeOf(const CDrawingObject& o) {
  namespace spt = model::shape_type;
  switch (o.kind) {
    case DrawingKind::Picture: return spt::kPictureFrame;
    case DrawingKind::Chart: return spt::kHostControl;
    case DrawingKind::TextBox: return spt::kTextBox;
    // A group has no shape type of its own; shape() sets the group flag for it in place of the one
    // that says a type is present.
    case DrawingKind::Group: return 0;
    case DrawingKind::Shape: break;
  }
  switch (o.shapeType) {
    case spt::kLine: case spt::kEllipse: case spt::kArc: case spt::kRoundRectangle: return o.shapeType;
    default: return spt::kRectangle;
  }
}

std::uint32_t colorRefOf(std::uint32_t rgb) {
  // Swaps the red and blue bytes and drops the top one: 0xFFFFE1 becomes 0xE1FFFF.
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// A corner in the group coordinates members are placed in.
std::int32_t across(std::uint32_t cell, std::uint16_t offset, std::uint32_t unit) {
  // Worked out in 64 bits and capped, because a 32-bit row times 256 can pass the signed 32-bit
  // field. Column 3 with offset 512 gives 3 * 1024 + 512 = 3584.
  return static_cast<std::int32_t>(std::min<std::uint64_t>(std::uint64_t{cell} * unit + offset, 0x7FFFFFFF));
}

// Left, top, right, bottom. A group's bounds and its members' anchors both go through here, which
// keeps them in one coordinate system without any scaling between them.
void writeRectangle(art::Builder& out, const model::CDrawingAnchor& a) {
  out.u32(static_cast<std::uint32_t>(across(a.from.col, a.from.colOffset, 1024)));
  out.u32(static_cast<std::uint32_t>(across(a.from.row, a.from.rowOffset, 256)));
  out.u32(static_cast<std::uint32_t>(across(a.to.col, a.to.colOffset, 1024)));
  out.u32(static_cast<std::uint32_t>(across(a.to.row, a.to.rowOffset, 256)));
}

// Low byte first, ending in a two-byte zero. The result therefore has at least two bytes, and
// properties() can take empty data to mean a property without any.
std::vector<std::uint8_t> utf16z(const std::u16string& text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Builds the drawing's bytes in full, noting the cuts, and only then writes records, since the
// container headers give lengths that cover shapes still to come. Shape ids, object ids and cuts
// accumulate in the members, so one instance serves one write().
class SheetDrawingWriter {
 public:
  SheetDrawingWriter(WriterContext& c, const BiffDrawingPlan::Sheet& plan)
      : c_(c), sheet_(c.sheet()), nextShape_(plan.firstCluster * 1024) {}

  void write(const BiffDrawingPlan& plan, const BiffDrawingPlan::Sheet& sheetPlan) {
    plan_ = &plan;
    std::size_t dg = out_.begin(art::kContainerVersion, 0, art::kDgContainer);
    std::size_t fdg = out_.begin(0, static_cast<std::uint16_t>(sheetPlan.drawingId), art::kDg);
    out_.u32(sheetPlan.shapes);
    // With firstCluster 2 and 5 shapes the ids run from 2048 to 2052. This holds only if the plan
    // counted what is written below: the patriarch, each writable object and group member, and
    // each comment's box.
    out_.u32(sheetPlan.firstCluster * 1024 + sheetPlan.shapes - 1);  // the last id: ids are given in order
    out_.end(fdg);
    std::size_t top = out_.begin(art::kContainerVersion, 0, art::kSpgrContainer);
    std::size_t patriarch = out_.begin(art::kContainerVersion, 0, art::kSpContainer);
    std::size_t bounds = out_.begin(1, 0, art::kSpgr);
    out_.u32(0).u32(0).u32(0).u32(0);
    out_.end(bounds);
    std::size_t fsp = out_.begin(2, 0, art::kSp);
    // The patriarch takes the sheet's first id; the objects and then the comment boxes continue
    // from it.
    out_.u32(nextShape_++).u32(art::kShapeGroup | art::kShapePatriarch);
    out_.end(fsp);
    out_.end(patriarch);
    for (const CDrawingObject& o : sheet_.Drawing.objects) {
      // Members are tested the same way in object(). An object that is passed over uses up no
      // shape id, so the plan's count must leave it out too.
      if (model::isWritableDrawingObject(c_.workbook, sheet_, o)) object(o, false);
    }
    for (std::size_t i = 0; i < sheet_.Comments.size(); ++i) comment(sheet_.Comments.at(i));
    out_.end(top);
    out_.end(dg);
    emit();
    notes();
  }

 private:
  void object(const CDrawingObject& o, bool member) {
    if (o.kind == DrawingKind::Group) {
      std::size_t group = out_.begin(art::kContainerVersion, 0, art::kSpgrContainer);
      // The group's own shape comes first in its container and carries the bounds that its
      // members' anchors are measured in. A nested group is itself a member, so it gets both
      // bounds and a child anchor.
      shape(o, member);
      for (const CDrawingObject& m : o.children) {
        if (model::isWritableDrawingObject(c_.workbook, sheet_, m)) object(m, true);
      }
      out_.end(group);
    } else {
      shape(o, member);
    }
  }

  // A comment's box: a hidden text box where the file had it, else beside its cell as
  // Excel places a new one.
  void comment(const model::CComment& note) {
    CDrawingObject& box = commentBoxes_.emplace_back();
    box.kind = DrawingKind::TextBox;
    box.text = text::ansiToUtf16(note.Text);
    box.fillColor = 0xFFFFE1;
    box.lineColor = 0x000000;
    box.hidden = true;
    // Clamped so that the default box, which reaches three columns and three rows past the cell,
    // ends at column 255 and row 65534 at the furthest.
    auto col = static_cast<std::uint16_t>(std::clamp(note.Col, 0, 252));
    auto row = static_cast<std::uint32_t>(std::clamp(note.Row, 0, 65531));
    // For a comment at column 2, row 5 the box runs from column 3, row 4 to column 5, row 8. In
    // row 0 there is no row above, so it starts in row 0.
    box.anchor = {{static_cast<std::uint16_t>(col + 1), 15, row > 0 ? row - 1 : 0, 10},
                  {static_cast<std::uint16_t>(col + 3), 15, row + 3, 14}, true, true};
    // Only the placement comes from the file; the colours and the hidden state stay as set above.
    if (note.HasBox) box.anchor = note.Box;
    shape(box, false, &note);
  }

  // NOTE: each comment's cell and the id of its box's object, no author.
  void notes() {
    for (const Cut& cut : cuts_) {
      // A comment's box leaves two cuts with the same object id, one for its OBJ and one for its
      // TXO. Taking only the first gives one NOTE for each comment.
      if (cut.comment == nullptr || cut.text) continue;
      RecordBody& b = c_.body();
      // The cell is clamped to the sheet's limits here, not to the narrower ones of the default
      // box, so a comment in column 255 keeps its column.
      b.u16(static_cast<std::uint16_t>(std::clamp(cut.comment->Row, 0, 0xFFFF)));
      b.u16(static_cast<std::uint16_t>(std::clamp(cut.comment->Col, 0, 0xFF)));
      b.u16(0).u16(cut.objectId).u16(0).u8(0).u8(0);
      c_.write(kNote);
    }
  }

  void shape(const CDrawingObject& o, bool member, const model::CComment* note = nullptr) {
    std::size_t container = out_.begin(art::kContainerVersion, 0, art::kSpContainer);
    bool group = o.kind == DrawingKind::Group;
    if (group) {
      std::size_t bounds = out_.begin(1, 0, art::kSpgr);
      writeRectangle(out_, o.anchor);
      out_.end(bounds);
    }
    std::size_t fsp = out_.begin(2, shapeTypeOf(o), art::kSp);
    // The anchor flag is set for members too: theirs is a child anchor, others have a client
    // anchor.
    std::uint32_t flags = art::kShapeHaveAnchor | (group ? art::kShapeGroup : art::kShapeHaveSpt);
    if (member) flags |= art::kShapeChild;
    if (o.flipH) flags |= art::kShapeFlipH;
    if (o.flipV) flags |= art::kShapeFlipV;
    out_.u32(nextShape_++).u32(flags);
    out_.end(fsp);
    properties(o);
    if (member) {
      std::size_t child = out_.begin(0, 0, art::kChildAnchor);
      writeRectangle(out_, o.anchor);
      out_.end(child);
    } else {
      std::size_t anchor = out_.begin(0, 0, art::kClientAnchor);
      const model::CDrawingAnchor& a = o.anchor;
      // The bits are negative: bit 0 means the object does not move with the cells, bit 1 that it
      // does not size with them. One that moves but keeps its size gets 2, a fixed one 3.
      out_.u16(static_cast<std::uint16_t>((a.moveWithCells ? 0 : 1) | (a.sizeWithCells ? 0 : 2)));
      for (const model::CDrawingCorner* corner : {&a.from, &a.to}) {
        out_.u16(corner->col).u16(corner->colOffset);
        // The model's rows are 32 bits wide and the field is 16, so a larger row is capped instead
        // of wrapping round to the top of the sheet.
        out_.u16(static_cast<std::uint16_t>(std::min<std::uint32_t>(corner->row, 0xFFFF))).u16(corner->rowOffset);
      }
      out_.end(anchor);
    }
    // Left empty, because its content is the OBJ record that emit() writes at the cut just after
    // it.
    out_.end(out_.begin(0, 0, art::kClientData));
    // Object ids start at 1 on each sheet and are separate from shape ids. Groups and members take
    // one as well, and NOTE refers to a comment's box by it.
    std::uint16_t id = ++objectId_;
    cuts_.push_back({out_.size(), &o, id, false, note});
    // A text box gets a client text box even without text, a plain shape only when it has some.
    // Each client text box needs its own cut, as a TXO must follow it.
    if (o.kind == DrawingKind::TextBox || (o.kind == DrawingKind::Shape && !o.text.empty())) {
      out_.end(out_.begin(0, 0, art::kClientTextbox));
      cuts_.push_back({out_.size(), &o, id, true, note});
    }
    out_.end(container);
  }

  void properties(const CDrawingObject& o) {
    struct Property {
      std::uint16_t id;
      std::uint32_t value;
      std::vector<std::uint8_t> data;
    };
    // Collected first because the table's header holds the number of properties.
    std::vector<Property> list;
    auto simple = [&](std::uint16_t id, std::uint32_t value) { list.push_back({id, value, {}}); };
    if (o.kind == DrawingKind::Picture) simple(art::kPropPib | 0x4000, plan_->blip[o.picture]);
    if (o.kind == DrawingKind::Shape || o.kind == DrawingKind::TextBox) {
      bool filled = o.fillColor != CDrawingObject::kNoColor;
      bool lined = o.lineColor != CDrawingObject::kNoColor;
      if (filled) simple(art::kPropFillColor, colorRefOf(o.fillColor));
      // Written without a fill as well: the "use" bit with the filled bit clear states that there
      // is none, where leaving the property out would bring in the default. The line flags below
      // work the same way.
      simple(art::kPropFillFlags, art::kUseFilled | (filled ? art::kFilled : 0));
      if (lined) simple(art::kPropLineColor, colorRefOf(o.lineColor));
      if (lined) simple(art::kPropLineWidth, o.lineWidth);
      if (o.arrowStart != model::Arrowhead::None) simple(art::kPropLineStartArrow, static_cast<std::uint32_t>(o.arrowStart));
      if (o.arrowEnd != model::Arrowhead::None) simple(art::kPropLineEndArrow, static_cast<std::uint32_t>(o.arrowEnd));
      simple(art::kPropLineFlags, art::kUseLined | (lined ? art::kLined : 0));
    }
    // 0x8000 marks a property whose value is the byte length of data stored after the table. The
    // name "ab" gives 6: two units and the closing zero.
    if (!o.name.empty()) list.push_back({static_cast<std::uint16_t>(art::kPropName | 0x8000), 0, utf16z(o.name)});
    if (!o.description.empty()) {
      list.push_back({static_cast<std::uint16_t>(art::kPropDescription | 0x8000), 0, utf16z(o.description)});
    }
    if (o.hidden) simple(art::kPropGroupFlags, art::kUseHidden | art::kHidden);
    if (list.empty()) return;
    std::size_t table = out_.begin(3, static_cast<std::uint16_t>(list.size()), art::kOpt);
    // All the fixed six-byte entries come first, then the data blocks in the same order, which is
    // how a reader matches a block to its entry.
    for (const Property& p : list) out_.u16(p.id).u32(p.data.empty() ? p.value : static_cast<std::uint32_t>(p.data.size()));
    for (const Property& p : list) out_.raw(p.data);
    out_.end(table);
  }

  // The drawing's bytes in MSODRAWING records, each cut followed by its OBJ or TXO.
  void emit() {
    std::size_t from = 0;
    const std::vector<std::uint8_t>& bytes = out_.bytes();
    for (const Cut& cut : cuts_) {
      writeContinued(c_, art::kDrawingRecord, std::span<const std::uint8_t>(bytes).subspan(from, cut.at - from));
      from = cut.at;
      // Tested before the comment, since a comment's text cut has both set and needs the TXO, not
      // a second OBJ.
      if (cut.text) {
        textObject(*cut.object);
      } else if (cut.comment != nullptr) {
        noteObject(cut.objectId);
      } else {
        objectRecord(*cut.object, cut.objectId);
      }
    }
    // A drawing without cuts goes out whole here. The test matters because writeContinued writes a
    // record even for no bytes.
    if (from < bytes.size()) writeContinued(c_, art::kDrawingRecord, std::span<const std::uint8_t>(bytes).subspan(from));
  }

  void objectRecord(const CDrawingObject& o, std::uint16_t id) {
    RecordBody& b = c_.body();
    // The 18 bytes announced are type, id and flags at two bytes each, then the 12 zeros.
    b.u16(0x0015).u16(18).u16(objectTypeOf(o)).u16(id).u16(0x6011).fill(0, 12);  // common object data
    if (o.kind == DrawingKind::Picture) {
      b.u16(0x0007).u16(2).u16(0xFFFF);  // clipboard format: as the image has it
      b.u16(0x0008).u16(2).u16(0);       // picture options
    }
    if (o.kind == DrawingKind::Group) b.u16(0x0006).u16(2).u16(0);  // group marker
    b.u16(0).u16(0);                                                 // the end
    c_.write(art::kObjectRecord);
    // The chart's substream has to come before the next piece of the drawing, so it is written
    // here and not after the loop in emit().
    if (o.kind == DrawingKind::Chart) writeChartSubstream(c_, sheet_.Charts.at(o.chart));
  }

  // A comment's OBJ: common object data of a note, the note structure, the end.
  void noteObject(std::uint16_t id) {
    RecordBody& b = c_.body();
    b.u16(0x0015).u16(18).u16(art::kObjectNote).u16(id).u16(0x4011).fill(0, 12);
    b.u16(0x000D).u16(22).fill(0, 22);
    b.u16(0).u16(0);
    c_.write(art::kObjectRecord);
  }

  // TXO, its characters (UTF-16) in CONTINUE records, then its runs and the end mark.
  void textObject(const CDrawingObject& o) {
    std::u16string_view text(o.text);
    text = text.substr(0, kMaxText);
    std::vector<TextRun> runs;
    for (const TextRun& run : o.textRuns) {
      // Keeps runs that start inside the cut text and after the last one kept. For 8 characters
      // and starts 5, 3, 9 only 5 stays, and the line below adds a run at 0 with font 0 to cover
      // the beginning.
      if (run.start < text.size() && (runs.empty() || run.start > runs.back().start)) runs.push_back(run);
    }
    if (runs.empty() || runs.front().start != 0) runs.insert(runs.begin(), TextRun{0, 0});
    RecordBody& b = c_.body();
    b.u16(o.textAlignment).u16(o.textRotation).fill(0, 6);
    // Eight bytes for each run plus eight for the end mark, so two runs give 24. Empty text has
    // neither characters nor runs, and no CONTINUE records follow.
    b.u16(static_cast<std::uint16_t>(text.size())).u16(text.empty() ? 0 : static_cast<std::uint16_t>((runs.size() + 1) * 8));
    b.u16(0).u16(0);
    c_.write(art::kTextObjectRecord);
    if (text.empty()) return;
    // Each CONTINUE starts again with the byte that marks two-byte characters, hence the 1 taken
    // off. Rounding down keeps a unit from being split: a limit of 8224 bytes gives 4111 units.
    const std::size_t perRecord = (c_.stream.maxRecordSize() - 1) / 2;
    for (std::size_t at = 0; at < text.size(); at += perRecord) {
      RecordBody& chars = c_.body();
      chars.u8(1).utf16(text.substr(at, perRecord));
      c_.write(kContinueRecord);
    }
    RecordBody& r = c_.body();
    for (const TextRun& run : runs) r.u16(run.start).u16(run.font).u32(0);
    // The end mark has the shape of a run, placed at the text's length.
    r.u16(static_cast<std::uint16_t>(text.size())).u16(0).u32(0);
    c_.write(kContinueRecord);
  }

  WriterContext& c_;
  const model::CWorksheet& sheet_;
  // Set at the start of write(), before properties() looks up a picture's number in it.
  const BiffDrawingPlan* plan_ = nullptr;
  art::Builder out_;
  std::vector<Cut> cuts_;
  // A deque because adding at its end leaves earlier boxes where they are; a vector could move
  // them and break those pointers.
  std::deque<CDrawingObject> commentBoxes_;  // the cuts point at them
  std::uint32_t nextShape_;
  std::uint16_t objectId_ = 0;
};

}  // namespace

// The first piece goes under the given id and the rest as CONTINUE. With a limit of 8224, 20000
// bytes become records of 8224, 8224 and 3552. The loop runs at least once, so empty input still
// writes one empty record.
void writeContinued(WriterContext& c, std::uint16_t id, std::span<const std::uint8_t> bytes) {
  const std::size_t most = c.stream.maxRecordSize();
  std::size_t at = 0;
  do {
    std::size_t n = std::min(most, bytes.size() - at);
    c.stream.writeRecord(at == 0 ? id : kContinueRecord, bytes.subspan(at, n));
    at += n;
  } while (at < bytes.size());
}

void writeSheetDrawing(WriterContext& c, const BiffDrawingPlan& plan) {
  if (c.sheetIndex >= plan.sheets.size()) return;
  const BiffDrawingPlan::Sheet& sheetPlan = plan.sheets[c.sheetIndex];
  // An id of 0 means the plan gives this sheet no drawing, and then no records are written, NOTE
  // included.
  if (sheetPlan.drawingId == 0) return;
  SheetDrawingWriter(c, sheetPlan).write(plan, sheetPlan);
}

}  // namespace qvorn::biff
