#pragma once

// Self-registration: what DllRegisterServer writes into the registration store and
// DllUnregisterServer removes: the type library, and every creatable class under its
// class identifier and ProgID.

#include "com/registration_store.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

namespace qvorn::com {

// The type library: QvornLib 1.0, locale 1033.
extern const automation::Guid kTypeLibraryId;
inline constexpr const char* kTypeLibraryName = "QvornLib";
inline constexpr const char* kTypeLibraryVersion = "1.0";
inline constexpr int kTypeLibraryLocale = 1033;
inline constexpr const char* kTypeLibraryHelpString = "Qvorn ActiveX Control";
inline constexpr const char* kTypeLibraryHelpFile = "Qvorn.hlp";
// OLEMISC_RECOMPOSEONRESIZE | CANTLINKINSIDE | INSIDEOUT | INVISIBLEATRUNTIME | SETCLIENTSITEFIRST
inline constexpr long kControlMiscStatus = 0x20491;

// S_OK, SELFREG_E_TYPELIB when the type library cannot be registered, SELFREG_E_CLASS
// when a class cannot (the type library then stays registered).
HRESULT registerServer(RegistrationStore& store);
// S_OK, SELFREG_E_TYPELIB when the type library cannot be unregistered (it is not
// registered, or the store cannot be written), SELFREG_E_CLASS when a class cannot.
HRESULT unregisterServer(RegistrationStore& store);

// The path of the module that holds this code (the shared library, or the program that
// links the static one): the server path registrations name.
std::string modulePath();

}  // namespace qvorn::com
