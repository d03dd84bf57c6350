// The drawing layer written: a sheet of pictures of each image format, a text box with
// runs, shapes, a group and a chart object, to BIFF8 (read back by us as written, the
// chart's substream right after its OBJ) and to .xlsx (a drawing part, each image once
// as it is, a chart part, their relationships and content types).

#include <gtest/gtest.h>

#include "../support/package_reader.h"
#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

using model::CDrawingObject;
using model::DrawingKind;
using model::ImageFormat;

class DrawingWrite : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    model::CWorksheet& sheet = addSheet("Pictures");
    addCell(sheet, 0, 0, model::xlCellTypeFloat, automation::Variant::r8(1));
    struct Image {
      ImageFormat format;
      std::vector<std::uint8_t> bytes;
    } images[] = {
        {ImageFormat::Png, {0x89, 'P', 'N', 'G', 1, 2, 3}},
        {ImageFormat::Jpeg, {0xFF, 0xD8, 0xFF, 0xE0, 4, 5}},
        {ImageFormat::Emf, {1, 0, 0, 0, 88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 50, 0, 0, 0}},
        {ImageFormat::Wmf, {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x20, 0, 0x10, 0, 0x60, 0, 9, 9}},
        // a BMP file of one pixel: file header, bitmap header, the pixel's row
        {ImageFormat::Dib, {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                            24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x40, 0x80,
                            0}},
        {ImageFormat::Pict, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    images[4].bytes[2] = static_cast<std::uint8_t>(images[4].bytes.size());  // the BMP file's size
    for (std::size_t i = 0; i < std::size(images); ++i) {
      book.Pictures.images.push_back({images[i].format, images[i].bytes});
      CDrawingObject picture;
      picture.kind = DrawingKind::Picture;
      picture.picture = static_cast<std::uint32_t>(i);
      picture.anchor = {{static_cast<std::uint16_t>(2 * i), 10, static_cast<std::uint32_t>(i), 20},
                        {static_cast<std::uint16_t>(2 * i + 1), 1000, static_cast<std::uint32_t>(i + 3), 200},
                        true, i % 2 == 0};
      picture.name = u"Picture " + std::u16string(1, static_cast<char16_t>(u'A' + i));
      picture.description = i == 0 ? u"alt text" : u"";
      picture.hidden = i == 5;
      sheet.Drawing.objects.push_back(picture);
    }
    // The first image shown twice: the store holds it once.
    CDrawingObject again = sheet.Drawing.objects.front();
    again.anchor.from.row = 40;
    again.anchor.to.row = 44;
    sheet.Drawing.objects.push_back(again);

    CDrawingObject box;
    box.kind = DrawingKind::TextBox;
    box.shapeType = model::shape_type::kTextBox;
    box.anchor = {{1, 0, 20, 0}, {4, 0, 25, 0}, true, true};
    box.text = u"Title\nsecond line";
    box.textRuns = {{0, 5}, {6, 0}};
    box.fillColor = 0xFFFFCC;
    box.lineColor = 0x000080;
    box.textAlignment = 0x0024;  // centred, middle
    sheet.Drawing.objects.push_back(box);

    CDrawingObject group;
    group.kind = DrawingKind::Group;
    group.name = u"Two shapes";
    group.anchor = {{6, 0, 20, 0}, {10, 0, 30, 0}, true, true};
    CDrawingObject oval;
    oval.kind = DrawingKind::Shape;
    oval.shapeType = model::shape_type::kEllipse;
    oval.fillColor = 0x00FF00;
    oval.lineColor = CDrawingObject::kNoColor;
    oval.anchor = {{6, 0, 20, 0}, {8, 0, 25, 0}, true, true};
    CDrawingObject arrow;
    arrow.kind = DrawingKind::Shape;
    arrow.shapeType = model::shape_type::kLine;
    arrow.lineColor = 0xFF0000;
    arrow.lineWidth = 19050;
    arrow.arrowEnd = model::Arrowhead::Triangle;
    arrow.flipV = true;
    arrow.anchor = {{8, 512, 25, 128}, {10, 0, 30, 0}, true, true};
    group.children = {oval, arrow};
    sheet.Drawing.objects.push_back(group);

    CDrawingObject chart;
    chart.kind = DrawingKind::Chart;
    chart.chart = 0;
    chart.name = u"Chart 1";
    chart.anchor = {{12, 0, 0, 0}, {18, 0, 15, 0}, true, true};
    sheet.Charts.push_back({});
    sheet.Drawing.objects.push_back(chart);
  }
};

// What the file gives back of an object: the ids are the writer's.
CDrawingObject asRead(CDrawingObject o) {
  o.id = 0;
  if (o.kind != DrawingKind::Shape && o.kind != DrawingKind::TextBox) {  // outlines are the shapes' own
    CDrawingObject plain;
    o.shapeType = plain.shapeType;
    o.lineColor = plain.lineColor;
    o.fillColor = plain.fillColor;
  }
  o.childBounds = {};
  o.groupBounds = {};
  for (CDrawingObject& member : o.children) member = asRead(member);
  return o;
}

TEST_F(DrawingWrite, Biff8ReadsBackAsWritten) {
  WrittenFile file = write();
  // One BLIP store entry per image, the first one's two pictures counted.
  ASSERT_EQ(withId(file.globals(), 0x00EB).size(), 1u);
  // The chart's substream follows its OBJ (the records are split at each BOF).
  ASSERT_GE(file.substreams.size(), 3u);
  const Record& last = file.sheet(0).back();
  EXPECT_EQ(last.id, 0x005D);
  EXPECT_EQ(last.u16(4), 0x05);
  EXPECT_EQ(file.sheet(1).front().u16(2), 0x0020);

  CQvornCtrl again;
  ASSERT_TRUE(again.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string()))).ok());
  const CWorkbook& r = again.workbook;
  EXPECT_EQ(r.Pictures.images, book.Pictures.images);
  std::vector<CDrawingObject> read;
  for (const CDrawingObject& o : r.Worksheets.at(0).Drawing.objects) read.push_back(asRead(o));
  std::vector<CDrawingObject> expected;
  for (const CDrawingObject& o : book.Worksheets.at(0).Drawing.objects) expected.push_back(asRead(o));
  ASSERT_EQ(r.Worksheets.at(0).Charts.size(), 1u);  // the chart object's chart, read from its substream
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], expected[i]) << "object " << i;
  EXPECT_TRUE(r.Worksheets.at(0).Cells.store.lookup(0, 0));
}

TEST_F(DrawingWrite, XlsxHasTheDrawingMediaAndChartParts) {
  std::filesystem::path target = qvorn::testing::scratchDir() / "drawing.xlsx";
  ASSERT_TRUE(control->WriteXLSX(automation::Variant::bstr(text::utf8ToUtf16(target.string()))));
  std::string problem;
  auto package = qvorn::testing::readPackage(qvorn::testing::fileBytes(target.string()), problem);
  ASSERT_TRUE(package) << problem;
  const auto& parts = package->parts;
  for (const char* name : {"xl/media/image1.png", "xl/media/image2.jpeg", "xl/media/image3.emf", "xl/media/image4.wmf",
                           "xl/media/image5.bmp", "xl/media/image6.pict", "xl/drawings/drawing1.xml",
                           "xl/drawings/_rels/drawing1.xml.rels", "xl/charts/chart1.xml"}) {
    EXPECT_TRUE(parts.count(name)) << name;
  }
  EXPECT_EQ(parts.count("xl/media/image7.png"), 0u);  // the image shown twice is stored once
  const auto bytesOf = [](const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); };
  EXPECT_EQ(parts.at("xl/media/image3.emf"), bytesOf(book.Pictures.images[2].bytes));  // metafiles as they are
  EXPECT_EQ(parts.at("xl/media/image5.bmp"), bytesOf(book.Pictures.images[4].bytes));
  for (const auto& [name, text] : parts) {
    if (name.rfind("xl/media/", 0) == 0) continue;
    EXPECT_TRUE(qvorn::testing::wellFormedXml(text, problem)) << name << ": " << problem;
  }
  const std::string& drawing = parts.at("xl/drawings/drawing1.xml");
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = drawing.find(what); at != std::string::npos; at = drawing.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<xdr:twoCellAnchor"), 10u);
  EXPECT_EQ(count("<xdr:pic>"), 7u);
  EXPECT_EQ(count("<xdr:grpSp>"), 1u);
  EXPECT_EQ(count("<xdr:sp "), 3u);
  EXPECT_EQ(count("<c:chart "), 1u);
  EXPECT_EQ(count("editAs=\"oneCell\""), 3u);
  EXPECT_NE(drawing.find("descr=\"alt text\""), std::string::npos);
  EXPECT_NE(drawing.find("<a:t>second line</a:t>"), std::string::npos);
  EXPECT_NE(drawing.find("<a:tailEnd type=\"triangle\"/>"), std::string::npos);
  const std::string& types = parts.at("[Content_Types].xml");
  for (const char* type : {"Extension=\"emf\"", "Extension=\"wmf\"", "Extension=\"bmp\"", "/xl/drawings/drawing1.xml",
                           "/xl/charts/chart1.xml"}) {
    EXPECT_NE(types.find(type), std::string::npos) << type;
  }
  EXPECT_NE(parts.at("xl/worksheets/sheet1.xml").find("<drawing r:id="), std::string::npos);
}

}  // namespace
}  // namespace qvorn::biff::testing
