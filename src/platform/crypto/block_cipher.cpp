#include "platform/crypto/block_cipher.h"

#include <algorithm>
#include <stdexcept>

#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/nettle-meta.h>

#include "platform/crypto/secret_text.h"

namespace qvorn::crypto {

namespace {

const nettle_cipher* aesOfKeySize(std::size_t bytes) {
  switch (bytes) {
    case 16: return &nettle_aes128;
    case 24: return &nettle_aes192;
    case 32: return &nettle_aes256;
    default: throw std::invalid_argument("an AES key of 16, 24 or 32 bytes");
  }
}

void desDecrypt(const void* context, std::size_t length, std::uint8_t* out, const std::uint8_t* in) {
  des_decrypt(static_cast<const des_ctx*>(context), length, out, in);
}

void tripleDesDecrypt(const void* context, std::size_t length, std::uint8_t* out, const std::uint8_t* in) {
  des3_decrypt(static_cast<const des3_ctx*>(context), length, out, in);
}

}  // namespace

std::size_t blockSizeOf(BlockCipher cipher) { return cipher == BlockCipher::Aes ? 16 : DES_BLOCK_SIZE; }

bool takesKeySize(BlockCipher cipher, std::size_t bytes) {
  switch (cipher) {
    case BlockCipher::Aes: return bytes == 16 || bytes == 24 || bytes == 32;
    case BlockCipher::Des: return bytes == DES_KEY_SIZE;
    case BlockCipher::TripleDes: return bytes == DES3_KEY_SIZE || bytes == 2 * DES_KEY_SIZE;
  }
  return false;
}

BlockDecryption::BlockDecryption(BlockCipher cipher, std::span<const std::uint8_t> key)
    : blockSize_(blockSizeOf(cipher)) {
  if (!takesKeySize(cipher, key.size())) throw std::invalid_argument("a key of a size the cipher does not take");
  switch (cipher) {
    case BlockCipher::Aes: {
      const nettle_cipher* aes = aesOfKeySize(key.size());
      contextSize_ = aes->context_size;
      context_ = std::make_unique<std::uint8_t[]>(contextSize_);
      aes->set_decrypt_key(context_.get(), key.data());
      decrypt_ = aes->decrypt;
      break;
    }
    case BlockCipher::Des:
      contextSize_ = sizeof(des_ctx);
      context_ = std::make_unique<std::uint8_t[]>(contextSize_);
      // A weak key is refused by Nettle's answer but its schedule is made all the same;
      // the package's own checks tell a wrong key.
      des_set_key(reinterpret_cast<des_ctx*>(context_.get()), key.data());
      decrypt_ = desDecrypt;
      break;
    case BlockCipher::TripleDes: {
      // Two keys stand for K1 K2 K1.
      std::uint8_t keys[DES3_KEY_SIZE];
      std::copy(key.begin(), key.end(), keys);
      if (key.size() == 2 * DES_KEY_SIZE) std::copy(key.begin(), key.begin() + DES_KEY_SIZE, keys + 2 * DES_KEY_SIZE);
      contextSize_ = sizeof(des3_ctx);
      context_ = std::make_unique<std::uint8_t[]>(contextSize_);
      des3_set_key(reinterpret_cast<des3_ctx*>(context_.get()), keys);
      wipe(keys, sizeof keys);
      decrypt_ = tripleDesDecrypt;
      break;
    }
  }
}

BlockDecryption::~BlockDecryption() { wipe(context_.get(), contextSize_); }

void BlockDecryption::decryptEcb(std::uint8_t* bytes, std::size_t count) const {
  decrypt_(context_.get(), count - count % blockSize_, bytes, bytes);
}

void BlockDecryption::decryptCbc(std::span<const std::uint8_t> iv, std::uint8_t* bytes, std::size_t count) const {
  std::uint8_t chain[kMaxBlockSize] = {};
  std::copy_n(iv.begin(), std::min(iv.size(), blockSize_), chain);
  cbc_decrypt(context_.get(), decrypt_, blockSize_, chain, count - count % blockSize_, bytes, bytes);
  wipe(chain, sizeof chain);
}

}  // namespace qvorn::crypto
