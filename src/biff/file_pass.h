#pragma once

// The FILEPASS record: which encryption a workbook uses and what checks a password.
// BIFF5 and BIFF7 know only XOR obfuscation (a 4-byte body); BIFF8 names XOR
// obfuscation (type 0) or RC4 (type 1), RC4 by the version of its header: 1.1 is the
// 40-bit MD5 scheme, 2.2, 3.2 and 4.2 the CryptoAPI one.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "model/encryption.h"

namespace qvorn::biff {

inline constexpr std::uint16_t kFilePassRecord = 0x002F;

struct XorFilePass {
  std::uint16_t key = 0;       // the 16-bit key the password makes
  std::uint16_t verifier = 0;  // the password's 16-bit hash
};

struct Rc4FilePass {
  model::EncryptionScheme scheme = model::EncryptionScheme::Rc4;  // or Rc4CryptoApi
  std::uint32_t keyBits = 40;
  std::array<std::uint8_t, 16> salt{};
  std::array<std::uint8_t, 16> encryptedVerifier{};
  // MD5 (16 bytes) for RC4, SHA-1 (20 bytes) for CryptoAPI.
  std::vector<std::uint8_t> encryptedVerifierHash;
};

// Why a FILEPASS record cannot be used: its text names the unsupported scheme or the
// damage ("RC4 encryption header version 5.1", "a FILEPASS record cut short").
struct FilePassProblem {
  bool damaged = false;  // too short for the scheme it names
  std::string what;
};

using FilePass = std::variant<XorFilePass, Rc4FilePass, FilePassProblem>;

FilePass parseFilePass(std::span<const std::uint8_t> body, bool biff8);

// The RC4 CryptoAPI FILEPASS body for a 128-bit key from these fields.
std::vector<std::uint8_t> cryptoApiFilePassBody(const Rc4FilePass& fields);

}  // namespace qvorn::biff
