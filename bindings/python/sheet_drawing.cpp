#include "sheet_drawing.h"

#include <mutex>

#include "model/drawing.h"
#include "platform/text/codepage.h"

namespace qvorn::python {

namespace {

py::tuple cornerOf(const model::CDrawingCorner& c) { return py::make_tuple(c.col, c.colOffset, c.row, c.rowOffset); }

py::str textOf(const std::u16string& text) { return py::str(text::utf16ToUtf8(text)); }

void addPictures(const CWorkbook& book, const std::vector<model::CDrawingObject>& objects, py::list& out) {
  for (const model::CDrawingObject& o : objects) {
    if (o.kind == model::DrawingKind::Group) addPictures(book, o.children, out);
    if (o.kind != model::DrawingKind::Picture || o.picture >= book.Pictures.images.size()) continue;
    const model::CImage& image = book.Pictures.images[o.picture];
    py::dict d;
    d["anchor"] = py::make_tuple(cornerOf(o.anchor.from), cornerOf(o.anchor.to));
    d["move_with_cells"] = o.anchor.moveWithCells;
    d["size_with_cells"] = o.anchor.sizeWithCells;
    d["name"] = textOf(o.name);
    d["description"] = textOf(o.description);
    d["hidden"] = o.hidden;
    d["format"] = model::imageExtension(image.format);
    d["image"] = py::bytes(reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size());
    out.append(d);
  }
}

}  // namespace

py::list picturesOf(const PySheet& s) {
  std::lock_guard lock(s.book->mutex);
  py::list pictures;
  addPictures(s.book->workbook(), s.sheet->Drawing.objects, pictures);
  return pictures;
}

}  // namespace qvorn::python
