#include "passwords.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/text/codepage.h"

namespace qvorn::cli {

namespace {

std::optional<crypto::SecretText> gReadPassword;
std::optional<crypto::SecretText> gEncryptPassword;
bool gMayAsk = true;

// The UTF-8 text as a password; the bytes are wiped.
crypto::SecretText secretFrom(std::string& utf8) {
  std::u16string wide = text::utf8ToUtf16(utf8);
  crypto::SecretText secret(wide);
  crypto::wipe(wide.data(), wide.size() * sizeof(char16_t));
  crypto::wipe(utf8.data(), utf8.size());
  return secret;
}

// The first line of the file, without its line end.
std::optional<crypto::SecretText> passwordFromFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qvorn: %s: the password file cannot be read\n", path);
    return std::nullopt;
  }
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return secretFrom(line);
}

}  // namespace

bool takePasswordOptions(std::vector<char*>& args) {
  std::vector<char*> kept;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view word = args[i];
    bool fromFile = word == "--password-file";
    bool encrypt = word == "--encrypt-password-file";
    bool inline_ = word == "--password";
    if (!fromFile && !encrypt && !inline_) {
      kept.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "qvorn: %.*s needs a value\n", static_cast<int>(word.size()), word.data());
      return false;
    }
    char* value = args[++i];
    if (inline_) {
      std::string text = value;
      gReadPassword = secretFrom(text);
      std::memset(value, 'x', std::strlen(value));  // out of the process list from now on
      continue;
    }
    std::optional<crypto::SecretText> secret = passwordFromFile(value);
    if (!secret) return false;
    (encrypt ? gEncryptPassword : gReadPassword) = std::move(*secret);
  }
  args = std::move(kept);
  return true;
}

const std::optional<crypto::SecretText>& readPassword() { return gReadPassword; }
const std::optional<crypto::SecretText>& encryptPassword() { return gEncryptPassword; }

void neverAskForPasswords() { gMayAsk = false; }

bool askForReadPassword(const std::string& fileName) {
  if (!gMayAsk || !::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) return false;
  gMayAsk = false;  // once per process
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  // Echo goes off before the prompt shows: what is typed after it is never shown, and
  // never discarded by the switch.
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) return false;
  std::fprintf(stderr, "Password for %s: ", fileName.c_str());
  std::fflush(stderr);
  constexpr std::size_t kLongest = 1024;
  std::string line;
  line.reserve(kLongest);  // never moved, so nothing of it is left unwiped
  char c = 0;
  while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    if (line.size() < kLongest) line.push_back(c);
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  crypto::wipe(&c, 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  gReadPassword = secretFrom(line);
  return true;
}

}  // namespace qvorn::cli
