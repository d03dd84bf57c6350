#pragma once

// The control's way to the .xlsx reader: which files are packages, and the package
// reader's result in the form Read answers for every format.

#include <optional>
#include <string>

#include "biff/biff_reader.h"
#include "platform/crypto/secret_text.h"

namespace qvorn {

// Whether the file (ANSI name) starts as a ZIP container does; false when it cannot be read.
bool isPackageFile(const std::string& fileName);
// Whether the file is a compound document holding an encrypted package (the
// EncryptionInfo and EncryptedPackage streams of a password-protected .xlsx).
bool isEncryptedPackageFile(const std::string& fileName);
// Reads the package the workbook's FileName names, its sheets on up to `threads` threads
// (0: the reader's choice); on failure the workbook is emptied but for its name, and the
// result says why (NotOpened, DamagedDocument, `problem`).
biff::ReadResult readPackageFile(CWorkbook& workbook, unsigned threads);
// Reads the encrypted package the workbook's FileName names, decrypted with the built-in
// password or else `password`; the result answers as for an encrypted BIFF file
// (PasswordRequired, WrongPassword, UnsupportedEncryption, DamagedEncryption), and on
// any failure the workbook is emptied but for its name.
biff::ReadResult readEncryptedPackageFile(CWorkbook& workbook, unsigned threads,
                                          std::optional<crypto::SecretText> password,
                                          const crypto::SecretText& defaultPassword);

}  // namespace qvorn
