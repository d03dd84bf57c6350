#include "xml/cell_data.h"

#include <bit>
#include <cmath>
#include <optional>

#include "model/cell_value.h"
#include "xml/xml_values.h"

namespace qvorn::xml {

namespace {

using model::CellValueKind;
using model::CellView;

void writeData(xmldom::XmlWriter& out, const char* type) {
  out.startElement("Data");
  out.attribute("ss:Type", type);
}

// An infinity is written as a decimal that rounds to it (LibreOffice reads the XML
// Schema's INF as NaN, but 1E+309 as infinity, as every IEEE-conforming number parser
// does); every other double, NaN included, in the writer's own form.
void numberText(xmldom::XmlWriter& out, double value) {
  if (std::isinf(value)) {
    out.text(value > 0 ? "1E+309" : "-1E+309");
  } else {
    out.text(value);
  }
}

}  // namespace

void writeCellData(xmldom::XmlWriter& out, const CellView& cell, const SharedStringTable& strings) {
  CellValueKind kind = model::valueKindOf(cell.type());
  std::optional<std::uint64_t> bits = model::valueBitsOf(cell, kind);
  if (!bits) return;  // none, blank, or a value that is not of its kind: no Data
  switch (kind) {
    case CellValueKind::Integer:
      writeData(out, "Number");
      out.text(static_cast<std::uint16_t>(*bits));
      break;
    case CellValueKind::Number:
      writeData(out, "Number");
      numberText(out, std::bit_cast<double>(*bits));
      break;
    case CellValueKind::String:
      writeData(out, "String");
      modelText(out, strings.textAt(static_cast<std::uint32_t>(*bits)));
      break;
    case CellValueKind::Boolean:
      // The format knows 1 and 0 only; readers take any other number as false, so an
      // automation true (-1) is written as 1: nonzero in the low 16 bits is true.
      writeData(out, "Boolean");
      out.text(static_cast<std::int32_t>(static_cast<std::int16_t>(*bits) != 0));
      break;
    case CellValueKind::Error:
      writeData(out, "Error");
      out.text(model::errorText(static_cast<std::uint8_t>(*bits)));
      break;
    case CellValueKind::None:
    case CellValueKind::Blank: return;
  }
  out.endElement();
}

}  // namespace qvorn::xml
