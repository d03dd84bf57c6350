// A BIFF8 workbook's drawing layer, from hand-made drawing records: the picture store of
// the drawing group, and a sheet's pictures, text boxes, shapes and groups with their
// anchors, names and texts, the drawing's containers spanning the OBJ and TXO records
// between its MSODRAWING records; comments stay comments. Damaged drawings keep what
// they can and count what they lose.

#include <gtest/gtest.h>

#include <zlib.h>

#include "biff/office_art.h"
#include "biff/office_art_writer.h"
#include "sheet_records.h"

namespace qvorn::biff::testing {
namespace {

namespace art = office_art;
using model::CDrawingObject;
using model::DrawingKind;

constexpr std::uint16_t kDrawing = 0x00EC, kObj = 0x005D, kTxo = 0x01B6, kContinue = 0x003C, kGroup = 0x00EB;

const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3, 4};
const Bytes kEmf = {1, 0, 0, 0, 'E', 'M', 'F', ' ', 5, 6, 7, 8, 9, 10};

Body bytesBody(const std::vector<std::uint8_t>& bytes) {
  Body b;
  b.bytes.assign(bytes.begin(), bytes.end());
  return b;
}

// The drawing group: a BLIP store with a PNG and a deflated EMF.
Bytes drawingGroup(bool damagedMetafile = false) {
  art::Builder g;
  std::size_t dgg = g.begin(0xF, 0, art::kDggContainer);
  std::size_t store = g.begin(0xF, 2, art::kBStoreContainer);
  auto entry = [&](std::uint8_t type, auto blip) {
    std::size_t bse = g.begin(2, type, art::kBse);
    g.u8(type).u8(type);
    for (int i = 0; i < 16; ++i) g.u8(0);
    g.u16(0xFF).u32(0).u32(1).u32(0).u8(0).u8(0).u8(0).u8(0);
    blip();
    g.end(bse);
  };
  entry(6, [&] {
    std::size_t b = g.begin(0, 0x6E0, art::kBlipPng);
    for (int i = 0; i < 16; ++i) g.u8(0);
    g.u8(0xFF).raw(kPng);
    g.end(b);
  });
  entry(2, [&] {
    uLongf size = compressBound(kEmf.size());
    Bytes packed(size);
    compress(packed.data(), &size, kEmf.data(), kEmf.size());
    packed.resize(size);
    if (damagedMetafile) packed[packed.size() / 2] ^= 0xFF;
    std::size_t b = g.begin(0, 0x3D4, art::kBlipEmf);
    for (int i = 0; i < 16; ++i) g.u8(0);
    g.u32(static_cast<std::uint32_t>(kEmf.size()));
    for (int i = 0; i < 6; ++i) g.u32(0);
    g.u32(static_cast<std::uint32_t>(packed.size())).u8(0).u8(0xFE).raw(packed);
    g.end(b);
  });
  g.end(store);
  g.end(dgg);
  return g.bytes();
}

// OBJ: common object data, then the end unless it is left out.
Body objectRecord(std::uint16_t type, std::uint16_t id, bool end = true) {
  Body b;
  b.u16(0x0015).u16(18).u16(type).u16(id).u16(0x6011).u32(0).u32(0).u32(0);
  if (end) b.u16(0).u16(0);
  return b;
}

struct Property {
  std::uint16_t id;
  std::uint32_t value;
  std::u16string text;  // a complex value when not empty
};

// A drawing being built: its bytes and, at each cut, the records that follow it.
struct TestDrawing {
  art::Builder e;
  struct Cut {
    std::size_t at;
    std::vector<std::pair<std::uint16_t, Body>> records;
  };
  std::vector<Cut> cuts;

  void shape(std::uint16_t spt, std::uint32_t flags, const std::vector<Property>& properties, const Bytes& anchor,
             bool child, std::vector<std::pair<std::uint16_t, Body>> obj,
             std::vector<std::pair<std::uint16_t, Body>> text = {}) {
    std::size_t sp = e.begin(0xF, 0, art::kSpContainer);
    if (flags & art::kShapeGroup) {
      std::size_t g = e.begin(1, 0, art::kSpgr);
      e.u32(0).u32(0).u32(1000).u32(1000);
      e.end(g);
    }
    std::size_t fsp = e.begin(2, spt, art::kSp);
    e.u32(1025).u32(flags);
    e.end(fsp);
    if (!properties.empty()) {
      std::size_t opt = e.begin(3, static_cast<std::uint16_t>(properties.size()), art::kOpt);
      for (const Property& p : properties) {
        e.u16(static_cast<std::uint16_t>(p.id | (p.text.empty() ? 0 : 0x8000)));
        e.u32(p.text.empty() ? p.value : static_cast<std::uint32_t>(p.text.size() * 2 + 2));
      }
      for (const Property& p : properties) {
        for (char16_t c : p.text) e.u16(c);
        if (!p.text.empty()) e.u16(0);
      }
      e.end(opt);
    }
    std::size_t a = e.begin(0, 0, child ? art::kChildAnchor : art::kClientAnchor);
    e.raw(anchor);
    e.end(a);
    e.end(e.begin(0, 0, art::kClientData));
    cuts.push_back({e.size(), std::move(obj)});
    if (!text.empty()) {
      e.end(e.begin(0, 0, art::kClientTextbox));
      cuts.push_back({e.size(), std::move(text)});
    }
    e.end(sp);
  }

  // The bytes in MSODRAWING records, the last cut's records after the rest. `patch`
  // may damage the bytes first.
  void emit(WorkbookBuilder& b, const std::function<void(Bytes&)>& patch = {}) const {
    Bytes bytes = e.bytes();
    if (patch) patch(bytes);
    std::size_t from = 0;
    for (const Cut& cut : cuts) {
      std::size_t to = std::min(cut.at, bytes.size());
      if (to > from) b.add(kDrawing, bytesBody(Bytes(bytes.begin() + from, bytes.begin() + to)));
      from = to;
      for (const auto& [id, body] : cut.records) b.add(id, body);
    }
    if (from < bytes.size()) b.add(kDrawing, bytesBody(Bytes(bytes.begin() + from, bytes.end())));
  }
};

Bytes clientAnchor(std::uint16_t flags, std::uint16_t c1, std::uint16_t dx1, std::uint16_t r1, std::uint16_t dy1,
                   std::uint16_t c2, std::uint16_t dx2, std::uint16_t r2, std::uint16_t dy2) {
  Body b;
  b.u16(flags).u16(c1).u16(dx1).u16(r1).u16(dy1).u16(c2).u16(dx2).u16(r2).u16(dy2);
  return b.bytes;
}

Bytes childAnchor(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t bottom) {
  Body b;
  b.u32(static_cast<std::uint32_t>(l)).u32(static_cast<std::uint32_t>(t)).u32(static_cast<std::uint32_t>(r));
  b.u32(static_cast<std::uint32_t>(bottom));
  return b.bytes;
}

// A TXO with its text (wide characters) and runs.
std::vector<std::pair<std::uint16_t, Body>> textRecords(const std::u16string& text,
                                                        const std::vector<std::pair<std::uint16_t, std::uint16_t>>& runs) {
  Body txo;
  txo.u16(0x0024).u16(0).u16(0).u32(0).u16(static_cast<std::uint16_t>(text.size()));
  txo.u16(static_cast<std::uint16_t>((runs.size() + 1) * 8)).u16(0).u16(0);
  Body chars;
  chars.u8(1).utf16(text);
  Body runBody;
  for (auto [start, font] : runs) runBody.u16(start).u16(font).u32(0);
  runBody.u16(static_cast<std::uint16_t>(text.size())).u16(0).u32(0);
  return {{kTxo, txo}, {kContinue, chars}, {kContinue, runBody}};
}

struct Damage {
  std::uint32_t pictureIndex = 1;  // the first picture's store position
  bool objectEnd = true;           // the text box's OBJ has its end
  bool damagedMetafile = false;
  std::function<void(Bytes&)> patch;
};

// Globals with the drawing group; a sheet with a picture, an EMF picture, a comment, a
// text box with two runs, a rectangle, a group of a line and an oval, then a cell.
ReadBack readDrawing(const Damage& damage = {}) {
  return readSheet(
      kBiff8,
      [&](WorkbookBuilder& b) {
        TestDrawing d;
        std::size_t dg = d.e.begin(0xF, 0, art::kDgContainer);
        std::size_t fdg = d.e.begin(0, 1, art::kDg);
        d.e.u32(8).u32(1032);
        d.e.end(fdg);
        std::size_t top = d.e.begin(0xF, 0, art::kSpgrContainer);
        std::size_t patriarch = d.e.begin(0xF, 0, art::kSpContainer);
        std::size_t fsp = d.e.begin(2, 0, art::kSp);
        d.e.u32(1024).u32(art::kShapeGroup | art::kShapePatriarch);
        d.e.end(fsp);
        d.e.end(patriarch);
        d.shape(75, 0xA00, {{art::kPropPib | 0x4000, damage.pictureIndex, {}}, {art::kPropName, 0, u"Logo"},
                            {art::kPropDescription, 0, u"the logo"}},
                clientAnchor(2, 1, 100, 2, 50, 4, 512, 9, 128), false, {{kObj, objectRecord(8, 1)}});
        d.shape(75, 0xA00, {{art::kPropPib | 0x4000, 2, {}}, {art::kPropGroupFlags, art::kUseHidden | art::kHidden, {}}},
                clientAnchor(3, 0, 0, 10, 0, 2, 0, 12, 0), false, {{kObj, objectRecord(8, 2)}});
        d.shape(202, 0xA00, {}, clientAnchor(0, 6, 0, 0, 0, 8, 0, 3, 0), false,
                {{kObj, commentObject(3)}}, {{kTxo, textObject(0)}});
        d.shape(202, 0xA00, {{art::kPropName, 0, u"Box"}}, clientAnchor(0, 5, 0, 1, 0, 7, 0, 4, 0), false,
                {{kObj, objectRecord(6, 4, damage.objectEnd)}}, textRecords(u"Hello\nbold", {{0, 0}, {6, 5}}));
        d.shape(1, 0xA00 | art::kShapeFlipH,
                {{art::kPropFillColor, 0x0000FF, {}}, {art::kPropLineColor, 0x08000040, {}},
                 {art::kPropLineWidth, 25400, {}}},
                clientAnchor(0, 0, 0, 20, 0, 2, 0, 22, 0), false, {{kObj, objectRecord(2, 5)}});
        std::size_t group = d.e.begin(0xF, 0, art::kSpgrContainer);
        d.shape(0, art::kShapeGroup | art::kShapeHaveAnchor, {}, clientAnchor(0, 10, 0, 10, 0, 20, 0, 20, 0), false,
                {{kObj, objectRecord(0, 6)}});
        d.shape(20, 0xA02, {{art::kPropLineEndArrow, 1, {}}}, childAnchor(0, 0, 500, 500), true, {{kObj, objectRecord(1, 7)}});
        d.shape(3, 0xA02, {{art::kPropFillFlags, art::kUseFilled, {}}}, childAnchor(500, 500, 1000, 1000), true,
                {{kObj, objectRecord(3, 8)}});
        d.e.end(group);
        d.e.end(top);
        d.e.end(dg);
        d.emit(b, damage.patch);
        b.add(0x001C, note(4, 4, 3));
        b.number(0, 0, 7);
      },
      [&](WorkbookBuilder& b) { b.add(kGroup, bytesBody(drawingGroup(damage.damagedMetafile))); });
}

const CDrawingObject* find(const std::vector<CDrawingObject>& objects, std::uint32_t id) {
  for (const CDrawingObject& o : objects) {
    if (o.id == id) return &o;
    if (const CDrawingObject* inner = find(o.children, id)) return inner;
  }
  return nullptr;
}

TEST(DrawingRead, EachKindWithItsAnchorNameTextAndImage) {
  ReadBack r = readDrawing();
  const model::CWorksheet& sheet = r.sheet(0);
  const auto& images = r.workbook().Pictures.images;
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].format, model::ImageFormat::Png);
  EXPECT_EQ(images[0].bytes, kPng);
  EXPECT_EQ(images[1].format, model::ImageFormat::Emf);
  EXPECT_EQ(images[1].bytes, kEmf);  // inflated

  const auto& objects = sheet.Drawing.objects;
  std::vector<std::uint32_t> ids;
  for (const CDrawingObject& o : objects) ids.push_back(o.id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 4, 5, 6}));  // z-order; the comment is not one

  const CDrawingObject& logo = objects[0];
  EXPECT_EQ(logo.kind, DrawingKind::Picture);
  EXPECT_EQ(logo.picture, 0u);
  EXPECT_EQ(logo.name, u"Logo");
  EXPECT_EQ(logo.description, u"the logo");
  EXPECT_EQ(logo.anchor, (model::CDrawingAnchor{{1, 100, 2, 50}, {4, 512, 9, 128}, true, false}));
  EXPECT_FALSE(logo.hidden);
  EXPECT_EQ(objects[1].picture, 1u);
  EXPECT_TRUE(objects[1].hidden);
  EXPECT_FALSE(objects[1].anchor.moveWithCells);

  const CDrawingObject& box = objects[2];
  EXPECT_EQ(box.kind, DrawingKind::TextBox);
  EXPECT_EQ(box.text, u"Hello\nbold");
  EXPECT_EQ(box.textRuns, (std::vector<TextRun>{{0, 0}, {6, 5}}));

  const CDrawingObject& rectangle = objects[3];
  EXPECT_EQ(rectangle.kind, DrawingKind::Shape);
  EXPECT_EQ(rectangle.shapeType, model::shape_type::kRectangle);
  EXPECT_EQ(rectangle.fillColor, 0xFF0000u);  // the drawing records' red byte first
  EXPECT_EQ(rectangle.lineColor, 0x000000u);  // palette index 64: the window text
  EXPECT_EQ(rectangle.lineWidth, 25400u);
  EXPECT_TRUE(rectangle.flipH);

  const CDrawingObject& group = objects[4];
  ASSERT_EQ(group.kind, DrawingKind::Group);
  ASSERT_EQ(group.children.size(), 2u);
  const CDrawingObject& line = group.children[0];
  EXPECT_EQ(line.shapeType, model::shape_type::kLine);
  EXPECT_EQ(line.arrowEnd, model::Arrowhead::Triangle);
  // Members' places in the group's 1000 by 1000 units fall in its cells 10 to 20.
  EXPECT_EQ(line.anchor.from, (model::CDrawingCorner{10, 0, 10, 0}));
  EXPECT_EQ(line.anchor.to, (model::CDrawingCorner{15, 0, 15, 0}));
  EXPECT_EQ(group.children[1].anchor.to, (model::CDrawingCorner{20, 0, 20, 0}));
  EXPECT_EQ(group.children[1].fillColor, CDrawingObject::kNoColor);

  // The comment and the cell after the drawing are read as before.
  ASSERT_EQ(sheet.Comments.size(), 1u);
  EXPECT_EQ(sheet.Comments.at(0).Row, 4);
  EXPECT_TRUE(sheet.Cells.store.lookup(0, 0));
  EXPECT_EQ(sheet.passedOver.count(model::ContentKind::Picture), 0u);
}

// Damage: each case keeps the sheet's other objects and cells and counts what it lost.
TEST(DrawingRead, DamagedDrawingsKeepWhatTheyCan) {
  struct Case {
    const char* what;
    Damage damage;
    std::vector<std::uint32_t> ids;  // the top-level objects read
    std::uint32_t picturesLost;
  };
  auto lengthOf = [](std::size_t at, std::uint32_t length) {
    return [=](Bytes& b) {
      for (int i = 0; i < 4; ++i) b[at + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    };
  };
  Case cases[] = {
      {"a BLIP reference past the store", {7, true, false, {}}, {2, 4, 5, 6}, 1},
      {"no BLIP reference", {0, true, false, {}}, {2, 4, 5, 6}, 1},
      {"an OBJ without its end", {1, false, false, {}}, {1, 2, 4, 5, 6}, 0},
      {"a metafile whose deflated data is damaged", {1, true, true, {}}, {1, 4, 5, 6}, 1},
      // the drawing container claims more than there is: cut at what there is
      {"a drawing container whose length lies", {1, true, false, lengthOf(0, 0x7FFFFFF0)}, {1, 2, 4, 5, 6}, 0},
      // the patriarch group claims less: the shapes past it are not in the drawing, and
      // their objects are counted as passed over
      {"a group container whose length lies", {1, true, false, lengthOf(24, 40)}, {}, 2},
      {"a drawing cut inside a header", {1, true, false, [](Bytes& b) { b.resize(b.size() - 3); }}, {1, 2, 4, 5, 6}, 0},
  };
  for (const Case& c : cases) {
    ReadBack r = readDrawing(c.damage);
    ASSERT_EQ(r.result.outcome, ReadOutcome::Read) << c.what;
    std::vector<std::uint32_t> ids;
    for (const CDrawingObject& o : r.sheet(0).Drawing.objects) ids.push_back(o.id);
    EXPECT_EQ(ids, c.ids) << c.what;
    EXPECT_EQ(r.sheet(0).passedOver.count(model::ContentKind::Picture), c.picturesLost) << c.what;
    EXPECT_TRUE(r.sheet(0).Cells.store.lookup(0, 0)) << c.what;
    EXPECT_EQ(r.sheet(0).Comments.size(), 1u) << c.what;
  }
}

}  // namespace
}  // namespace qvorn::biff::testing
