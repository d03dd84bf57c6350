#include "xml/cell_data.h"

#include <bit>
#include <optional>

#include "platform/automation/coerce.h"
#include "xml/xml_values.h"

namespace qvorn::xml {

namespace {

using automation::VarType;
using model::CellView;

// What a cell type's value is read as.
enum class ValueKind { None, Integer, Float, String, Boolean, Error };

ValueKind kindOf(std::uint8_t type) {
  switch (type) {
    case model::xlCellTypeInteger: return ValueKind::Integer;
    case model::xlCellTypeFloat:
    case model::xlCellTypeNumberFormula: return ValueKind::Float;
    case model::xlCellTypeString:
    case model::xlCellTypeStringFormula: return ValueKind::String;
    case model::xlCellTypeBoolean:
    case model::xlCellTypeBooleanFormula: return ValueKind::Boolean;
    case model::xlCellTypeError:
    case model::xlCellTypeErrorFormula: return ValueKind::Error;
    default: return ValueKind::None;
  }
}

// The variant type each kind is stored as.
VarType storedTypeOf(ValueKind kind) {
  switch (kind) {
    case ValueKind::Integer: return automation::VT_UI2;
    case ValueKind::Float: return automation::VT_R8;
    case ValueKind::String: return automation::VT_UI4;
    case ValueKind::Boolean: return automation::VT_BOOL;
    default: return automation::VT_UI1;
  }
}

bool isIntegerType(VarType vt) {
  switch (vt) {
    case automation::VT_I1:
    case automation::VT_I2:
    case automation::VT_I4:
    case automation::VT_I8:
    case automation::VT_UI1:
    case automation::VT_UI2:
    case automation::VT_UI4:
    case automation::VT_UI8:
    case automation::VT_BOOL:
    case automation::VT_ERROR: return true;
    default: return false;
  }
}

// The value's bit pattern as `target`. A value stored with that type, or an integer
// read as a narrower integer (its low bits, as the file fields hold them), is taken as it
// is; anything else (a host that set Value and Type apart) is converted by the standard
// coercion, and a value that does not convert has none.
std::optional<std::uint64_t> valueBitsAs(const CellView& cell, VarType target) {
  VarType stored = cell.valueType();
  if (stored == target || (isIntegerType(stored) && target != automation::VT_R8)) return cell.valueBits();
  automation::Variant converted;
  if (failed(automation::changeType(cell.value(), target, converted))) return std::nullopt;
  return converted.rawBits();
}

void writeData(xmldom::XmlWriter& out, const char* type) {
  out.startElement("Data");
  out.attribute("ss:Type", type);
}

}  // namespace

std::string_view errorText(std::uint8_t code) {
  switch (code) {
    case 0: return "#NULL!";
    case 7: return "#DIV/0!";
    case 15: return "#VALUE!";
    case 23: return "#REF!";
    case 29: return "#NAME?";
    case 36: return "#NUM!";
    case 42: return "#N/A";
    default: return "#???";
  }
}

void writeCellData(xmldom::XmlWriter& out, const CellView& cell, const SharedStringTable& strings) {
  ValueKind kind = kindOf(cell.type());
  if (kind == ValueKind::None) return;
  std::optional<std::uint64_t> bits = valueBitsAs(cell, storedTypeOf(kind));
  if (!bits) return;
  switch (kind) {
    case ValueKind::Integer:
      writeData(out, "Number");
      out.text(static_cast<std::uint16_t>(*bits));
      break;
    case ValueKind::Float:
      writeData(out, "Number");
      out.text(std::bit_cast<double>(*bits));
      break;
    case ValueKind::String:
      writeData(out, "String");
      modelText(out, strings.textAt(static_cast<std::uint32_t>(*bits)));
      break;
    case ValueKind::Boolean:
      // The format knows 1 and 0 only; readers take any other number as false, so an
      // automation true (-1) is written as 1: nonzero in the low 16 bits is true.
      writeData(out, "Boolean");
      out.text(static_cast<std::int32_t>(static_cast<std::int16_t>(*bits) != 0));
      break;
    case ValueKind::Error:
      writeData(out, "Error");
      out.text(errorText(static_cast<std::uint8_t>(*bits)));
      break;
    case ValueKind::None: return;
  }
  out.endElement();
}

}  // namespace qvorn::xml
