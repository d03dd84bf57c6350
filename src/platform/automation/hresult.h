#pragma once

// Result codes with the values OLE Automation gives them, and the exception that
// carries one through the automation layer until a dispatch boundary turns it back
// into a code and a message.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qvorn {

using HRESULT = std::int32_t;

constexpr HRESULT hresultFromBits(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = hresultFromBits(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hresultFromBits(0x80004002);
inline constexpr HRESULT E_POINTER = hresultFromBits(0x80004003);
inline constexpr HRESULT E_ABORT = hresultFromBits(0x80004004);
inline constexpr HRESULT E_FAIL = hresultFromBits(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hresultFromBits(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = hresultFromBits(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = hresultFromBits(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hresultFromBits(0x80070057);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hresultFromBits(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresultFromBits(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = hresultFromBits(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hresultFromBits(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hresultFromBits(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = hresultFromBits(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = hresultFromBits(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = hresultFromBits(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = hresultFromBits(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = hresultFromBits(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hresultFromBits(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hresultFromBits(0x8002000F);

// The code an ActiveX control answers for a put on a read-only property.
inline constexpr HRESULT CTL_E_SETNOTSUPPORTED = hresultFromBits(0x800A017F);
// ... and for a get of a write-only one.
inline constexpr HRESULT CTL_E_GETNOTSUPPORTED = hresultFromBits(0x800A018A);
// A handle whose object has left its collection or store.
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = hresultFromBits(0x800401FD);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresultFromBits(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresultFromBits(0x80040154);
inline constexpr HRESULT SELFREG_E_TYPELIB = hresultFromBits(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = hresultFromBits(0x80040201);

constexpr bool succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool failed(HRESULT hr) { return hr < 0; }

// The standard wording of a code, for messages ("Overflow", "Type mismatch", ...).
std::string describeHresult(HRESULT hr);

// Thrown inside the automation layer and by member implementations; caught at the
// dispatch boundary, never let through to a host.
class AutomationError : public std::runtime_error {
 public:
  explicit AutomationError(HRESULT code);
  AutomationError(HRESULT code, const std::string& message);

  HRESULT code() const noexcept { return code_; }

 private:
  HRESULT code_;
};

}  // namespace qvorn
