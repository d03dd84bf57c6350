#pragma once

// A sheet's drawing layer: its drawing objects (pictures, charts, text boxes, simple
// shapes, groups) in z-order, each with its anchor, and the workbook's picture store that
// pictures refer to. Comment boxes are not drawing objects here: the sheet's comments keep
// them. A chart object's chart is one of the sheet's charts (chart.h).

#include <cstdint>
#include <string>
#include <vector>

#include "model/shared_string_table.h"

namespace qvorn::model {

// One corner of an anchor: a cell and an offset into it, in the file's units (BIFF8 and
// the drawing records: 1/1024 of the column's width, 1/256 of the row's height).
struct CDrawingCorner {
  std::uint16_t col = 0;
  std::uint16_t colOffset = 0;  // 0..1023
  std::uint32_t row = 0;
  std::uint16_t rowOffset = 0;  // 0..255
  friend bool operator==(const CDrawingCorner&, const CDrawingCorner&) = default;
};

struct CDrawingAnchor {
  CDrawingCorner from, to;
  bool moveWithCells = true;
  bool sizeWithCells = true;
  friend bool operator==(const CDrawingAnchor&, const CDrawingAnchor&) = default;
};

enum class DrawingKind : std::uint8_t { Picture, Chart, TextBox, Shape, Group };

// A rectangle in a group's own coordinates (the drawing records' child anchor and group
// bounds): where a member lies inside its group.
struct CDrawingRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const CDrawingRect&, const CDrawingRect&) = default;
};

// The drawing records' shape types the writers know by name.
namespace shape_type {
inline constexpr std::uint16_t kFreeform = 0;
inline constexpr std::uint16_t kRectangle = 1;
inline constexpr std::uint16_t kRoundRectangle = 2;
inline constexpr std::uint16_t kEllipse = 3;
inline constexpr std::uint16_t kArc = 19;
inline constexpr std::uint16_t kLine = 20;
inline constexpr std::uint16_t kPictureFrame = 75;
inline constexpr std::uint16_t kHostControl = 201;  // a chart's frame
inline constexpr std::uint16_t kTextBox = 202;
}  // namespace shape_type

// Arrowheads of a line's ends, as the drawing records number them.
enum class Arrowhead : std::uint8_t { None, Triangle, Stealth, Diamond, Oval, Open };

struct CDrawingObject {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::uint32_t kNoColor = 0xFFFFFFFFu;

  DrawingKind kind = DrawingKind::Shape;
  CDrawingAnchor anchor;
  std::uint32_t id = 0;  // the object's id in its sheet
  std::u16string name;
  std::u16string description;  // alternative text
  bool hidden = false;
  std::uint32_t picture = kNone;  // a picture's image: index into CPictureStore::images
  std::uint32_t chart = kNone;    // a chart object's chart: index into CWorksheet::Charts
  // The outline: the shape type, colours as 0xRRGGBB (kNoColor: no line, no fill), the
  // line's width in EMU (12,700 a point) and its arrowheads, and the flips.
  std::uint16_t shapeType = shape_type::kRectangle;
  std::uint32_t lineColor = kNoColor;
  std::uint32_t fillColor = kNoColor;
  std::uint32_t lineWidth = 9525;
  Arrowhead arrowStart = Arrowhead::None;
  Arrowhead arrowEnd = Arrowhead::None;
  bool flipH = false;
  bool flipV = false;
  // A text box's (or a shape's) text, its formatting runs (fonts of the workbook) and the
  // alignment as the text object record has it (horizontal: bits 1-3, vertical: 4-6).
  std::u16string text;
  std::vector<TextRun> textRuns;
  std::uint16_t textAlignment = 0x0012;  // left, top
  std::uint16_t textRotation = 0;
  // Inside a group: the member's place in the group's coordinates; a group: those
  // coordinates' bounds.
  CDrawingRect childBounds;
  CDrawingRect groupBounds;
  // Groups hold their members in order; a member's anchor is the group's when the file
  // gives it only inside the group.
  std::vector<CDrawingObject> children;
  friend bool operator==(const CDrawingObject&, const CDrawingObject&) = default;
};

// The sheet's drawing objects, first one bottom-most.
struct CDrawing {
  std::vector<CDrawingObject> objects;
  bool empty() const noexcept { return objects.empty(); }
  friend bool operator==(const CDrawing&, const CDrawing&) = default;
};

enum class ImageFormat : std::uint8_t { Unknown, Png, Jpeg, Emf, Wmf, Dib, Pict, Tiff };

// One image of the workbook, stored once however many pictures show it.
struct CImage {
  ImageFormat format = ImageFormat::Unknown;
  // The image file's bytes as the format has them: metafiles uncompressed, a DIB as a BMP
  // file (the bitmap after its 14-byte file header).
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const CImage&, const CImage&) = default;
};

// The usual extension of an image file of the format ("png", "jpeg", "emf", ...; "bin"
// for an unknown one).
inline const char* imageExtension(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "png";
    case ImageFormat::Jpeg: return "jpeg";
    case ImageFormat::Emf: return "emf";
    case ImageFormat::Wmf: return "wmf";
    case ImageFormat::Dib: return "bmp";
    case ImageFormat::Pict: return "pict";
    case ImageFormat::Tiff: return "tiff";
    case ImageFormat::Unknown: break;
  }
  return "bin";
}

struct CPictureStore {
  std::vector<CImage> images;
  bool empty() const noexcept { return images.empty(); }
  friend bool operator==(const CPictureStore&, const CPictureStore&) = default;
};

}  // namespace qvorn::model
