#include "platform/automation/hresult.h"

#include <cstdio>

namespace qvorn {

std::string describeHresult(HRESULT hr) {
  switch (hr) {
    case S_OK: return "Success";
    case S_FALSE: return "False";
    case E_NOTIMPL: return "Not implemented";
    case E_NOINTERFACE: return "No such interface supported";
    case E_POINTER: return "Invalid pointer";
    case E_ABORT: return "Operation aborted";
    case E_FAIL: return "Unspecified error";
    case E_UNEXPECTED: return "Catastrophic failure";
    case E_ACCESSDENIED: return "Access is denied";
    case E_OUTOFMEMORY: return "Out of memory";
    case E_INVALIDARG: return "The parameter is incorrect";
    case DISP_E_UNKNOWNINTERFACE: return "Unknown interface";
    case DISP_E_MEMBERNOTFOUND: return "Member not found";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found";
    case DISP_E_TYPEMISMATCH: return "Type mismatch";
    case DISP_E_UNKNOWNNAME: return "Unknown name";
    case DISP_E_NONAMEDARGS: return "No named arguments";
    case DISP_E_BADVARTYPE: return "Bad variable type";
    case DISP_E_EXCEPTION: return "Exception occurred";
    case DISP_E_OVERFLOW: return "Overflow";
    case DISP_E_BADINDEX: return "Invalid index";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters";
    case DISP_E_PARAMNOTOPTIONAL: return "Parameter not optional";
    case CTL_E_SETNOTSUPPORTED: return "Property is read-only";
    case CTL_E_GETNOTSUPPORTED: return "Property is write-only";
    case CO_E_OBJNOTCONNECTED: return "Object is not connected: it has left its collection";
    case CLASS_E_CLASSNOTAVAILABLE: return "Class not available";
    case REGDB_E_CLASSNOTREG: return "Class not registered";
    case SELFREG_E_TYPELIB: return "Type library registration failed";
    case SELFREG_E_CLASS: return "Class registration failed";
    default: break;
  }
  char text[32];
  std::snprintf(text, sizeof text, "Error 0x%08X", static_cast<unsigned>(hr));
  return text;
}

AutomationError::AutomationError(HRESULT code) : AutomationError(code, describeHresult(code)) {}

AutomationError::AutomationError(HRESULT code, const std::string& message)
    : std::runtime_error(message), code_(code) {}

}  // namespace qvorn
