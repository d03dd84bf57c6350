#pragma once

// AES decryption with a key of 128, 192 or 256 bits, block by block (ECB) or chained
// (CBC), from Nettle. The key schedule is wiped when the object goes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct nettle_cipher;

namespace qvorn::crypto {

class AesDecryption {
 public:
  static constexpr std::size_t kBlockSize = 16;

  // The key must be 16, 24 or 32 bytes (isAesKeySize).
  explicit AesDecryption(std::span<const std::uint8_t> key);
  ~AesDecryption();
  AesDecryption(const AesDecryption&) = delete;
  AesDecryption& operator=(const AesDecryption&) = delete;

  static bool isAesKeySize(std::size_t bytes) { return bytes == 16 || bytes == 24 || bytes == 32; }

  // Decrypts `count` bytes (a multiple of the block size) in place, each block alone.
  void decryptEcb(std::uint8_t* bytes, std::size_t count) const;
  // The same chained from the 16-byte `iv`, which is left as it is.
  void decryptCbc(std::span<const std::uint8_t> iv, std::uint8_t* bytes, std::size_t count) const;

 private:
  const nettle_cipher* cipher_;
  std::unique_ptr<std::uint8_t[]> context_;
};

}  // namespace qvorn::crypto
