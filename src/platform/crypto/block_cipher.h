#pragma once

// Block decryption — AES with a key of 128, 192 or 256 bits, DES, and triple DES with
// three keys or two — block by block (ECB) or chained (CBC), from Nettle. The key
// schedule is wiped when the object goes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace qvorn::crypto {

enum class BlockCipher : std::uint8_t { Aes, Des, TripleDes };

// The block size of the cipher (16 for AES, 8 for DES) and whether it takes a key of
// `bytes` (AES: 16, 24, 32; DES: 8; triple DES: 24, or 16 for K1 K2 K1).
std::size_t blockSizeOf(BlockCipher cipher);
bool takesKeySize(BlockCipher cipher, std::size_t bytes);

class BlockDecryption {
 public:
  static constexpr std::size_t kMaxBlockSize = 16;

  // The key must be of a size the cipher takes (takesKeySize).
  BlockDecryption(BlockCipher cipher, std::span<const std::uint8_t> key);
  ~BlockDecryption();
  BlockDecryption(const BlockDecryption&) = delete;
  BlockDecryption& operator=(const BlockDecryption&) = delete;

  std::size_t blockSize() const { return blockSize_; }
  // Decrypts `count` bytes (whole blocks; a part of one at the end is left) in place,
  // each block alone.
  void decryptEcb(std::uint8_t* bytes, std::size_t count) const;
  // The same chained from `iv` (a block; a shorter one is filled with zeros), which is
  // left as it is.
  void decryptCbc(std::span<const std::uint8_t> iv, std::uint8_t* bytes, std::size_t count) const;

 private:
  using DecryptFunction = void (*)(const void* context, std::size_t length, std::uint8_t* out, const std::uint8_t* in);

  std::size_t blockSize_;
  std::size_t contextSize_;
  DecryptFunction decrypt_;
  std::unique_ptr<std::uint8_t[]> context_;
};

// AES alone, as Standard encryption and most Agile packages use it.
class AesDecryption : public BlockDecryption {
 public:
  static constexpr std::size_t kBlockSize = 16;
  explicit AesDecryption(std::span<const std::uint8_t> key) : BlockDecryption(BlockCipher::Aes, key) {}
  static bool isAesKeySize(std::size_t bytes) { return takesKeySize(BlockCipher::Aes, bytes); }
};

}  // namespace qvorn::crypto
