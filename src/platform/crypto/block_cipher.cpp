#include "platform/crypto/block_cipher.h"

#include <stdexcept>

#include <nettle/cbc.h>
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

}  // namespace

AesDecryption::AesDecryption(std::span<const std::uint8_t> key)
    : cipher_(aesOfKeySize(key.size())), context_(std::make_unique<std::uint8_t[]>(cipher_->context_size)) {
  cipher_->set_decrypt_key(context_.get(), key.data());
}

AesDecryption::~AesDecryption() { wipe(context_.get(), cipher_->context_size); }

void AesDecryption::decryptEcb(std::uint8_t* bytes, std::size_t count) const {
  cipher_->decrypt(context_.get(), count - count % kBlockSize, bytes, bytes);
}

void AesDecryption::decryptCbc(std::span<const std::uint8_t> iv, std::uint8_t* bytes, std::size_t count) const {
  std::uint8_t chain[kBlockSize];
  for (std::size_t i = 0; i < kBlockSize; ++i) chain[i] = i < iv.size() ? iv[i] : 0;
  cbc_decrypt(context_.get(), cipher_->decrypt, kBlockSize, chain, count - count % kBlockSize, bytes, bytes);
  wipe(chain, sizeof chain);
}

}  // namespace qvorn::crypto
