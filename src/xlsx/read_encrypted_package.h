#pragma once

// readEncryptedXlsx: a password-protected .xlsx/.xlsm — a compound file holding the
// EncryptionInfo and EncryptedPackage streams — decrypted into memory and read as any
// package. The caller's password and the built-in one (what Office uses for packages
// that open without asking) are tried; the workbook's Encryption says which scheme it
// came in and whether the built-in password opened it. Nothing of a package that no
// password opens, or that fails its integrity check, is read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "model/workbook.h"
#include "platform/crypto/secret_text.h"
#include "xlsx/xlsx_reader.h"

namespace qvorn::xlsx {

enum class EncryptedReadOutcome {
  Read,
  PasswordRequired,  // the built-in password does not open it and none was given
  WrongPassword,     // neither the built-in nor the given password opens it
  Unsupported,       // a scheme we do not decrypt (the problem says which)
  Damaged,           // EncryptionInfo or EncryptedPackage cut short, lying, or failing the integrity check
  NotRead,           // decrypted, but not a package we read (the problem says why), or no such file
};

struct EncryptedReadOptions {
  XlsxReadOptions read;
  std::optional<crypto::SecretText> password;
  crypto::SecretText defaultPassword;  // the built-in password; empty: none
  unsigned decryptThreads = 0;         // 0: the machine's choice
};

struct EncryptedReadResult {
  EncryptedReadOutcome outcome = EncryptedReadOutcome::NotRead;
  std::string problem;
  XlsxReadResult read;  // for Read, and NotRead after decryption
};

// The file the workbook's FileName names. The workbook should be empty (ResetContent).
EncryptedReadResult readEncryptedXlsx(CWorkbook& workbook, const EncryptedReadOptions& options);

}  // namespace qvorn::xlsx
