#pragma once

// A worksheet's drawing objects as a DrawingML drawing part (xl/drawings/drawingN.xml,
// two-cell anchors), the images they show (xl/media/imageN.ext, each once for the
// package) and the charts (xl/charts/chartN.xml), with the drawing's relationships.
// The sheet refers to its drawing through the sheet's relationships; the comments'
// VML drawing is a part of its own beside it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/workbook.h"
#include "platform/xmldom/xml_writer.h"

namespace qvorn::xlsx {

struct PackageContext;

struct DrawingPlan {
  struct Chart {
    std::size_t sheet = 0;
    std::uint32_t chart = 0;  // index into the sheet's charts
    std::size_t number = 0;   // xl/charts/chart<number>.xml
  };
  std::vector<std::size_t> sheetDrawing;  // per sheet: xl/drawings/drawing<n>.xml, 0 for none
  std::vector<std::size_t> media;         // per picture store image: xl/media/image<n>.ext, 0 unused
  std::vector<Chart> charts;              // in the order of their numbers
  std::vector<model::ImageFormat> formats;  // the formats of the media, once each

  std::size_t chartNumber(std::size_t sheet, std::uint32_t chart) const;
  std::string mediaName(const CWorkbook& workbook, std::uint32_t image) const;  // "image3.png"
};

// Which sheets have a drawing, which images and charts it takes, and their numbers.
DrawingPlan planDrawings(const CWorkbook& workbook);

// The content types: the media's extensions and the drawing and chart parts.
void writeDrawingContentTypes(xmldom::XmlWriter& out, const PackageContext& context);
// xl/drawings/drawingN.xml of the sheet, its relationships and its charts' parts.
void writeDrawingParts(PackageContext& context, std::size_t sheetIndex);
// xl/media/*: each image shown once.
void writeMediaParts(PackageContext& context);

}  // namespace qvorn::xlsx
