#include "platform/cfb/status.h"

namespace qvorn::cfb {

const char* describe(Status status) {
  switch (status) {
    case Status::Ok: return "success";
    case Status::NotFound: return "the file or its folder was not found";
    case Status::AccessDenied: return "access to the file was denied";
    case Status::Corrupt: return "the file is not a valid compound document";
    case Status::InvalidName: return "the name is not valid";
    case Status::TooLarge: return "the document is too large";
    case Status::DiskFull: return "there is not enough space on the disk";
    case Status::OutOfMemory: return "not enough memory";
    case Status::IoError: return "the file could not be read or written";
  }
  return "unknown error";
}

}  // namespace qvorn::cfb
