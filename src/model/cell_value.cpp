#include "model/cell_value.h"

#include "platform/automation/coerce.h"

namespace qvorn::model {

std::string_view errorText(std::uint8_t code) {
  switch (code) {
    case 0: return "#NULL!";
    case 7: return "#DIV/0!";
    case 15: return "#VALUE!";
    case 23: return "#REF!";
    case 29: return "#NAME?";
    case 36: return "#NUM!";
    case 42: return "#N/A";
    default: return kUnknownErrorText;
  }
}


namespace {

using automation::VarType;

VarType storedTypeOf(CellValueKind kind) {
  switch (kind) {
    case CellValueKind::Integer: return automation::VT_UI2;
    case CellValueKind::Number: return automation::VT_R8;
    case CellValueKind::String: return automation::VT_UI4;
    case CellValueKind::Boolean: return automation::VT_BOOL;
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

}  // namespace

CellValueKind valueKindOf(std::uint8_t cellType) {
  switch (cellType) {
    case xlCellTypeBlank: return CellValueKind::Blank;
    case xlCellTypeInteger: return CellValueKind::Integer;
    case xlCellTypeFloat:
    case xlCellTypeNumberFormula: return CellValueKind::Number;
    case xlCellTypeString:
    case xlCellTypeStringFormula: return CellValueKind::String;
    case xlCellTypeBoolean:
    case xlCellTypeBooleanFormula: return CellValueKind::Boolean;
    case xlCellTypeError:
    case xlCellTypeErrorFormula: return CellValueKind::Error;
    default: return CellValueKind::None;
  }
}

std::optional<std::uint64_t> valueBitsOf(const CellView& cell, CellValueKind kind) {
  if (kind == CellValueKind::None || kind == CellValueKind::Blank) return std::nullopt;
  VarType target = storedTypeOf(kind);
  VarType stored = cell.valueType();
  if (stored == target || (isIntegerType(stored) && target != automation::VT_R8)) return cell.valueBits();
  automation::Variant converted;
  if (failed(automation::changeType(cell.value(), target, converted))) return std::nullopt;
  return converted.rawBits();
}

}  // namespace qvorn::model
