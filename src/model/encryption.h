#pragma once

// How the file a workbook was read from was encrypted: kept so that a caller can tell
// (qvorn info), never used to encrypt again. A writer encrypts only when asked.

#include <cstdint>
#include <string>

namespace qvorn::model {

enum class EncryptionScheme : std::uint8_t {
  None,
  XorObfuscation,  // BIFF5 to BIFF8: a 16-bit key
  Rc4,             // BIFF8: RC4 keyed by MD5, 40-bit
  Rc4CryptoApi,    // BIFF8: RC4 keyed by SHA-1, 40 to 128 bits
  StandardAes,     // an encrypted package: AES keyed by SHA-1 (ECMA-376 Standard encryption)
  Agile,           // an encrypted package: CBC by segments, the cipher and hash named (ECMA-376 Agile encryption)
};

struct WorkbookEncryption {
  EncryptionScheme scheme = EncryptionScheme::None;
  std::uint32_t keyBits = 0;     // RC4, AES and DES
  bool defaultPassword = false;  // opened with the built-in password, without asking
  std::string hash;              // Agile encryption's hash ("SHA-512"); empty otherwise
  std::string cipher;            // Agile encryption's cipher ("AES", "DES", "3DES"); empty otherwise

  bool encrypted() const { return scheme != EncryptionScheme::None; }
  bool operator==(const WorkbookEncryption&) const = default;
};

// "RC4 CryptoAPI, 128-bit key", "XOR obfuscation", "Agile encryption, AES, 256-bit key,
// SHA-512", ...; "not encrypted" for None.
std::string describeEncryption(const WorkbookEncryption& encryption);

}  // namespace qvorn::model
