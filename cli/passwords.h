#pragma once

// The passwords of a command line: --password-file FILE (the first line of FILE),
// --password TEXT (seen by every user through the process list: for scripts only) and
// --encrypt-password-file FILE (convert: the password the output is encrypted with).
// main takes them out of the arguments before the command runs; loadWorkbook hands the
// read password to the control and, when a workbook needs one that was not given,
// asks for it on the terminal without echo.

#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/secret_text.h"

namespace qvorn::cli {

// Removes the password options from args (argv after the command name). False, with a
// message on stderr, when one lacks its value or its file cannot be read.
bool takePasswordOptions(std::vector<char*>& args);

// The password to read with, if one was given (or asked for).
const std::optional<crypto::SecretText>& readPassword();
// The password to encrypt written workbooks with, if one was given.
const std::optional<crypto::SecretText>& encryptPassword();

// Asks for the read password on the terminal (stdin and stderr being one, and asking
// not turned off); false when it cannot ask. The answer is kept as the read password.
bool askForReadPassword(const std::string& fileName);
// Worker processes of a batch never ask.
void neverAskForPasswords();

}  // namespace qvorn::cli
