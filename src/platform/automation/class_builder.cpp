#include "platform/automation/class_builder.h"

namespace qvorn::automation {

std::string defaultTypeName(VarType type) {
  switch (type) {
    case VT_EMPTY: return "void";
    case VT_BOOL: return "BOOL";
    case VT_DISPATCH: return "IDispatch*";
    case VT_UNKNOWN: return "IUnknown*";
    case VT_VARIANT: return "VARIANT";
    default: return std::string(varTypeName(type).substr(3));  // "VT_I4" -> "I4"
  }
}

}  // namespace qvorn::automation
