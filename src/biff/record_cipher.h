#pragma once

// The ciphers of encrypted workbooks, and how a password unlocks one.
//
// A cipher transforms the encrypted bytes of one record body. Its key stream is tied to
// the byte's offset in the workbook stream, not to the bytes it has seen, so a body can
// be transformed on its own and in any order:
// - RC4 (both schemes) starts a new key for every 1024-byte block of the stream, the
//   block's number mixed into the key, and runs through the whole block, record headers
//   and bytes left in clear included;
// - XOR obfuscation combines each byte with one of 16 bytes the password makes, chosen
//   by the byte's offset plus the record's length, and rotates it by 5 bits.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "biff/file_pass.h"

namespace qvorn::biff {

class RecordCipher {
 public:
  virtual ~RecordCipher() = default;
  // bytes are body bytes from `from` on, of a body of bodyLength bytes that starts at
  // stream offset bodyOffset.
  virtual void decrypt(std::uint64_t bodyOffset, std::size_t bodyLength, std::size_t from,
                       std::span<std::uint8_t> bytes) = 0;
  virtual void encrypt(std::uint64_t bodyOffset, std::size_t bodyLength, std::size_t from,
                       std::span<std::uint8_t> bytes) = 0;
  // Another cipher with the same key and a state of its own (one per thread).
  virtual std::unique_ptr<RecordCipher> clone() const = 0;
};

// The cipher the password opens, or null when the FILEPASS verifier refuses the
// password. A problem FILEPASS opens nothing.
std::unique_ptr<RecordCipher> unlock(const FilePass& filePass, std::u16string_view password);

// A new RC4 CryptoAPI encryption (128-bit key, SHA-1) for a password, with a salt from
// the system's secure random source: the FILEPASS body to write and the cipher for the
// records after it. Nothing when the random source fails.
struct NewEncryption {
  std::vector<std::uint8_t> filePassBody;
  std::unique_ptr<RecordCipher> cipher;
};
std::optional<NewEncryption> newCryptoApiEncryption(std::u16string_view password);

// XOR obfuscation's 16-bit password hash (also the sheet-protection hash).
std::uint16_t xorPasswordVerifier(std::u16string_view password);

}  // namespace qvorn::biff
