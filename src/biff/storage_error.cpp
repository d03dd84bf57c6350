#include "biff/storage_error.h"

#include <string>

namespace qvorn::biff {

HRESULT storageErrorCode(cfb::Status status) {
  switch (status) {
    case cfb::Status::Ok: return S_OK;
    case cfb::Status::NotFound: return STG_E_FILENOTFOUND;
    case cfb::Status::AccessDenied: return STG_E_ACCESSDENIED;
    case cfb::Status::Corrupt: return STG_E_DOCFILECORRUPT;
    case cfb::Status::InvalidName: return STG_E_INVALIDNAME;
    case cfb::Status::TooLarge: return STG_E_DOCFILETOOLARGE;
    case cfb::Status::DiskFull: return STG_E_MEDIUMFULL;
    case cfb::Status::OutOfMemory: return STG_E_INSUFFICIENTMEMORY;
    case cfb::Status::IoError: return STG_E_WRITEFAULT;
  }
  return STG_E_WRITEFAULT;
}

void throwStorageError(cfb::Status status, const char* operation) {
  throw AutomationError(storageErrorCode(status), std::string(operation) + ": " + cfb::describe(status));
}

}  // namespace qvorn::biff
