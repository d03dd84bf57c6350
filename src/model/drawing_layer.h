#pragma once

// Which drawing objects a writer writes: a picture whose image is in the picture store
// and readable, a chart the sheet has, a group with such a member, any shape or text box.

#include <vector>

#include "model/workbook.h"

namespace qvorn::model {

bool isWritableDrawingObject(const CWorkbook& workbook, const CWorksheet& sheet, const CDrawingObject& o);

// Visits the writable objects in z-order, a group before its writable members.
template <class Visit>
void forEachWritableDrawingObject(const CWorkbook& workbook, const CWorksheet& sheet,
                                  const std::vector<CDrawingObject>& objects, const Visit& visit) {
  for (const CDrawingObject& o : objects) {
    if (!isWritableDrawingObject(workbook, sheet, o)) continue;
    visit(o);
    if (o.kind == DrawingKind::Group) forEachWritableDrawingObject(workbook, sheet, o.children, visit);
  }
}

}  // namespace qvorn::model
