#pragma once

// The four exports of the in-process server, with C linkage, as a host that loads the
// shared library looks them up (dlsym).

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

extern "C" {

// Writes the type library and every class into the registration store.
qvorn::HRESULT DllRegisterServer();
// Removes them again.
qvorn::HRESULT DllUnregisterServer();
// The class factory of `classId` as a qvorn::com::ClassFactory* in *factory, when `iid`
// is IClassFactory or IUnknown; CLASS_E_CLASSNOTAVAILABLE for a class without one.
qvorn::HRESULT DllGetClassObject(const qvorn::automation::Guid* classId, const qvorn::automation::Guid* iid,
                                 void** factory);
// S_OK when no object of the module and no factory lock remain, else S_FALSE.
qvorn::HRESULT DllCanUnloadNow();
}
