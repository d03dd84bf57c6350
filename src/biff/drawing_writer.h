#pragma once

// The drawing layer as BIFF8 records: the workbook's MSODRAWINGGROUP (the shape id
// clusters of every sheet's drawing and the BLIP store of the images the pictures show,
// each once) and each sheet's MSODRAWING, OBJ and TXO records, for its drawing objects
// and its comments' boxes alike, and the comments' NOTE records. The plan, made once
// before the globals, numbers the sheets' drawings, shapes and images for both.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/workbook.h"

namespace qvorn::biff {

class WriterContext;

struct BiffDrawingPlan {
  struct Sheet {
    std::uint32_t drawingId = 0;     // 0: the sheet has no drawing
    std::uint32_t firstCluster = 0;  // its shape ids start at firstCluster * 1024
    std::uint32_t shapes = 0;        // its shapes, the patriarch included
  };
  std::vector<Sheet> sheets;
  std::vector<std::uint32_t> blip;      // per picture store image: its 1-based place in the store, 0 unused
  std::vector<std::uint32_t> uses;      // per picture store image: the pictures that show it
  std::vector<std::uint32_t> written;   // the store's images in order
  std::uint32_t clusters = 0;           // shape id clusters, from 1
  bool empty() const { return clusters == 0; }
};

BiffDrawingPlan planBiffDrawings(const CWorkbook& workbook);
void writeDrawingGroup(WriterContext& c, const BiffDrawingPlan& plan);   // MSODRAWINGGROUP
void writeSheetDrawing(WriterContext& c, const BiffDrawingPlan& plan);   // MSODRAWING, OBJ, TXO, charts, NOTE

}  // namespace qvorn::biff
