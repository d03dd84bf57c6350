#pragma once

// Why a compound file operation failed. Callers turn these into their own answers
// (a version of 0, false, or a storage error code).

namespace qvorn::cfb {

enum class Status {
  Ok,
  NotFound,        // the file or its folder does not exist
  AccessDenied,    // no permission, or the name is a folder
  Corrupt,         // the file breaks the format: bad header, chain, directory or size
  InvalidName,     // an element name the format cannot hold
  TooLarge,        // beyond the format's limits
  DiskFull,
  OutOfMemory,
  IoError,
};

const char* describe(Status status);

}  // namespace qvorn::cfb
