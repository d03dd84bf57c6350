#pragma once

// A sheet's drawing layer: its drawing objects (pictures, charts, text boxes, simple
// shapes, groups) in z-order, each with its anchor, and the workbook's picture store that
// pictures refer to. Comment boxes are not drawing objects here: the sheet's comments keep
// them. A chart object's chart is one of the sheet's charts (chart.h).

#include <cstdint>
#include <string>
#include <vector>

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

struct CDrawingObject {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  DrawingKind kind = DrawingKind::Shape;
  CDrawingAnchor anchor;
  std::uint32_t id = 0;  // the object's id in its sheet
  std::u16string name;
  std::u16string description;  // alternative text
  bool hidden = false;
  std::uint32_t picture = kNone;  // a picture's image: index into CPictureStore::images
  std::uint32_t chart = kNone;    // a chart object's chart: index into CWorksheet::Charts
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
  std::vector<std::uint8_t> bytes;  // the image file's bytes as the format has them
  friend bool operator==(const CImage&, const CImage&) = default;
};

struct CPictureStore {
  std::vector<CImage> images;
  bool empty() const noexcept { return images.empty(); }
  friend bool operator==(const CPictureStore&, const CPictureStore&) = default;
};

}  // namespace qvorn::model
