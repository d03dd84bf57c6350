// A sheet's drawing objects for `qvorn dump --all`: kind, anchor, name and, for a
// picture, its image's format, size and SHA-1 (so that copies can be compared without
// their bytes). Members of a group follow in the group's "children".

#include <cstdio>

#include "cell_text.h"
#include "model_json.h"
#include "platform/crypto/primitives.h"
#include "platform/text/codepage.h"

namespace qvorn::cli {

namespace {

const char* kindName(model::DrawingKind kind) {
  switch (kind) {
    case model::DrawingKind::Picture: return "picture";
    case model::DrawingKind::Chart: return "chart";
    case model::DrawingKind::TextBox: return "text box";
    case model::DrawingKind::Shape: return "shape";
    case model::DrawingKind::Group: return "group";
  }
  return "";
}

const char* formatName(model::ImageFormat format) {
  return format == model::ImageFormat::Unknown ? "unknown" : model::imageExtension(format);
}

std::string sha1Hex(const std::vector<std::uint8_t>& bytes) {
  crypto::Sha1 sha;
  sha.update(bytes);
  std::string hex;
  char two[3];
  for (std::uint8_t byte : sha.digest()) {
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

void appendString(std::string& out, std::string_view key, const std::u16string& text) {
  out += ", ";
  appendJsonString(out, key);
  out += ": ";
  appendJsonString(out, text::utf16ToUtf8(text));
}

void appendObject(std::string& out, const CWorkbook& book, const model::CDrawingObject& o) {
  const model::CDrawingAnchor& a = o.anchor;
  out += "{\"kind\": ";
  appendJsonString(out, kindName(o.kind));
  out += ", \"id\": " + std::to_string(o.id);
  out += ", \"anchor\": [" + std::to_string(a.from.col) + ", " + std::to_string(a.from.colOffset) + ", " +
         std::to_string(a.from.row) + ", " + std::to_string(a.from.rowOffset) + ", " + std::to_string(a.to.col) + ", " +
         std::to_string(a.to.colOffset) + ", " + std::to_string(a.to.row) + ", " + std::to_string(a.to.rowOffset) + "]";
  out += std::string(", \"move_with_cells\": ") + (a.moveWithCells ? "true" : "false");
  out += std::string(", \"size_with_cells\": ") + (a.sizeWithCells ? "true" : "false");
  appendString(out, "name", o.name);
  if (!o.description.empty()) appendString(out, "description", o.description);
  if (o.hidden) out += ", \"hidden\": true";
  if (o.kind == model::DrawingKind::Shape) out += ", \"shape_type\": " + std::to_string(o.shapeType);
  if (o.kind == model::DrawingKind::Picture && o.picture < book.Pictures.images.size()) {
    const model::CImage& image = book.Pictures.images[o.picture];
    out += ", \"image\": {\"format\": ";
    appendJsonString(out, formatName(image.format));
    out += ", \"size\": " + std::to_string(image.bytes.size()) + ", \"sha1\": \"" + sha1Hex(image.bytes) + "\"}";
  }
  if (o.kind == model::DrawingKind::Chart) out += ", \"chart\": " + std::to_string(o.chart);
  if (!o.text.empty()) {
    appendString(out, "text", o.text);
    out += ", \"runs\": [";
    for (std::size_t k = 0; k < o.textRuns.size(); ++k) {
      out += (k ? ", [" : "[") + std::to_string(o.textRuns[k].start) + ", " + std::to_string(o.textRuns[k].font) + "]";
    }
    out += "]";
  }
  if (!o.children.empty()) {
    out += ", \"children\": [";
    for (std::size_t k = 0; k < o.children.size(); ++k) {
      if (k) out += ", ";
      appendObject(out, book, o.children[k]);
    }
    out += "]";
  }
  out += "}";
}

}  // namespace

void appendDrawing(std::string& out, const CWorkbook& workbook, const model::CWorksheet& sheet) {
  out += ",\n   \"drawing\": [";
  for (std::size_t i = 0; i < sheet.Drawing.objects.size(); ++i) {
    out += i ? ",\n    " : "\n    ";
    appendObject(out, workbook, sheet.Drawing.objects[i]);
  }
  out += "]";
}

}  // namespace qvorn::cli
