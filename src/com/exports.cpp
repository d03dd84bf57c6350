/*
 * Forwards the host's calls to the registration functions and the class factories, and keeps no
 * state of its own. Registering and unregistering each open a fresh store at the default path.
 */
#include "com/exports.h"

#include "com/class_factory.h"
#include "com/registration.h"

using namespace qvorn;
using namespace qvorn::com;

extern "C" {

HRESULT DllRegisterServer() {
  RegistrationStore store;
  return registerServer(store);
}

HRESULT DllUnregisterServer() {
  RegistrationStore store;
  return unregisterServer(store);
}

HRESULT DllGetClassObject(const automation::Guid* classId, const automation::Guid* iid, void** factory) {
  if (classId == nullptr || iid == nullptr || factory == nullptr) return E_POINTER;
  *factory = nullptr;
  ClassFactory* f = factoryFor(*classId);
  if (f == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  // Checked after the class, so an unknown class is reported as such whatever the interface;
  // *factory stays null either way.
  if (!(*iid == IID_IClassFactory || *iid == IID_IUnknown)) return E_NOINTERFACE;
  *factory = f;
  return S_OK;
}

HRESULT DllCanUnloadNow() {
  return automation::Object::liveObjects() == 0 && ClassFactory::locks() == 0 ? S_OK : S_FALSE;
}
}
