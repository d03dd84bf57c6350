#include "platform/cfb/storage_error.h"

#include <new>
#include <string>

namespace qvorn::cfb {

HRESULT storageErrorCode(Status status) {
  switch (status) {
    case Status::Ok: return S_OK;
    case Status::NotFound: return STG_E_FILENOTFOUND;
    case Status::AccessDenied: return STG_E_ACCESSDENIED;
    case Status::Corrupt: return STG_E_DOCFILECORRUPT;
    case Status::InvalidName: return STG_E_INVALIDNAME;
    case Status::TooLarge: return STG_E_DOCFILETOOLARGE;
    case Status::DiskFull: return STG_E_MEDIUMFULL;
    case Status::OutOfMemory: return STG_E_INSUFFICIENTMEMORY;
    case Status::IoError: return STG_E_WRITEFAULT;
  }
  return STG_E_WRITEFAULT;
}

void throwStorageError(Status status, const char* operation) {
  // Out of memory is reported as such by every host, whatever ran short.
  if (status == Status::OutOfMemory) throw std::bad_alloc();
  throw AutomationError(storageErrorCode(status), std::string(operation) + ": " + cfb::describe(status));
}

}  // namespace qvorn::cfb
