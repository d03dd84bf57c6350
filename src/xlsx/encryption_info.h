#pragma once

// The EncryptionInfo stream of a password-protected package: how its EncryptedPackage
// stream was encrypted and what checks a password. Two forms are read:
//  - Standard encryption (version 2.2, 3.2 or 4.2): a binary header naming AES-128, -192
//    or -256 with SHA-1, and a verifier (a salt, an encrypted random value and its
//    encrypted hash);
//  - Agile encryption (version 4.4): an XML description of the data's cipher (AES, DES or
//    triple DES, in CBC) and hash (keyData), the data integrity HMAC (encrypted key and
//    value), and the password key encryptor (spin count, salt, encrypted verifier and
//    encrypted package key).
// Every size and count is checked against the stream; a stream that is cut short or
// contradicts itself is `damaged`, a well-formed one naming what we do not decrypt
// (certificates only, RC2, RC4, DESX, CFB chaining, extensible encryption) is not.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/crypto/block_cipher.h"
#include "platform/crypto/hash_algorithm.h"

namespace qvorn::xlsx {

struct StandardEncryptionInfo {
  std::uint32_t keyBits = 128;  // AES-128, -192 or -256; the hash is SHA-1
  std::vector<std::uint8_t> salt;                   // 16 bytes
  std::vector<std::uint8_t> encryptedVerifier;      // 16 bytes
  std::uint32_t verifierHashSize = 20;              // bytes of the SHA-1 digest compared
  std::vector<std::uint8_t> encryptedVerifierHash;  // 32 bytes: the digest in two blocks
};

// A cipher and hash as keyData and the password key encryptor name them (in CBC).
struct AgileCipherParams {
  crypto::BlockCipher cipher = crypto::BlockCipher::Aes;
  std::string cipherName = "AES";  // as the package names it: AES, DES, 3DES, 3DES_112
  std::uint32_t keyBits = 0;
  std::uint32_t blockSize = 16;
  crypto::HashAlgorithm hash = crypto::HashAlgorithm::Sha512;
  std::vector<std::uint8_t> salt;
};

struct AgileEncryptionInfo {
  AgileCipherParams keyData;
  bool hasDataIntegrity = false;
  std::vector<std::uint8_t> encryptedHmacKey;
  std::vector<std::uint8_t> encryptedHmacValue;
  AgileCipherParams passwordKey;
  std::uint32_t spinCount = 0;
  std::vector<std::uint8_t> encryptedVerifierHashInput;
  std::vector<std::uint8_t> encryptedVerifierHashValue;
  std::vector<std::uint8_t> encryptedKeyValue;
};

struct EncryptionInfoProblem {
  std::string what;
  bool damaged = false;  // cut short or inconsistent (else: a scheme we do not decrypt)
};

using EncryptionInfo = std::variant<StandardEncryptionInfo, AgileEncryptionInfo, EncryptionInfoProblem>;

// The spin count Agile encryption allows at most (Office uses 100,000).
inline constexpr std::uint32_t kMaxSpinCount = 10'000'000;

EncryptionInfo parseEncryptionInfo(std::span<const std::uint8_t> stream);

}  // namespace qvorn::xlsx
