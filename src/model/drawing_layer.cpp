/*
 * Tells from an object's kind, the workbook's images and the sheet's charts whether the object can
 * be written.
 */
#include "model/drawing_layer.h"

#include <algorithm>

namespace qvorn::model {

bool isWritableDrawingObject(const CWorkbook& workbook, const CWorksheet& sheet, const CDrawingObject& o) {
  switch (o.kind) {
    case DrawingKind::Picture:
      // The bounds check must come first: kNone (0xFFFFFFFF) fails it before the list is indexed.
      return o.picture < workbook.Pictures.images.size() &&
             workbook.Pictures.images[o.picture].format != ImageFormat::Unknown &&
             !workbook.Pictures.images[o.picture].bytes.empty();
    case DrawingKind::Chart: return o.chart < sheet.Charts.size();
    case DrawingKind::Group:
      // Nested groups recurse; an empty group gives false.
      return std::any_of(o.children.begin(), o.children.end(),
                         [&](const CDrawingObject& m) { return isWritableDrawingObject(workbook, sheet, m); });
    case DrawingKind::TextBox:
    case DrawingKind::Shape: return true;
  }
  return false;
}

}  // namespace qvorn::model
