#pragma once

// The cryptographic primitives the workbook encryption is built from — MD5, SHA-1, RC4,
// random bytes from the system's secure source, and wiping — all taken from Nettle, so
// that none of them is our own code. Every object wipes its state when it goes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/crypto/secret_text.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>

namespace qvorn::crypto {

using Md5Digest = std::array<std::uint8_t, MD5_DIGEST_SIZE>;
using Sha1Digest = std::array<std::uint8_t, SHA1_DIGEST_SIZE>;

template <typename T, std::size_t N>
void wipe(std::array<T, N>& array) noexcept {
  wipe(array.data(), sizeof(T) * N);
}
// Equal contents, compared in time that does not depend on where they differ.
bool equalSecret(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;
// Fills the bytes from the system's secure random source (getrandom); false when it fails.
bool secureRandom(std::span<std::uint8_t> bytes) noexcept;

class Md5 {
 public:
  Md5() { md5_init(&context_); }
  ~Md5() { wipe(&context_, sizeof context_); }
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;
  Md5& update(std::span<const std::uint8_t> bytes) {
    md5_update(&context_, bytes.size(), bytes.data());
    return *this;
  }
  Md5Digest digest() {
    Md5Digest out;
    md5_digest(&context_, out.size(), out.data());
    return out;
  }

 private:
  md5_ctx context_;
};

class Sha1 {
 public:
  Sha1() { sha1_init(&context_); }
  ~Sha1() { wipe(&context_, sizeof context_); }
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;
  Sha1& update(std::span<const std::uint8_t> bytes) {
    sha1_update(&context_, bytes.size(), bytes.data());
    return *this;
  }
  Sha1Digest digest() {
    Sha1Digest out;
    sha1_digest(&context_, out.size(), out.data());
    return out;
  }

 private:
  sha1_ctx context_;
};

// RC4 over a key of 1 to 256 bytes: the key stream is combined with the bytes in place.
class Rc4 {
 public:
  Rc4() = default;
  explicit Rc4(std::span<const std::uint8_t> key) { setKey(key); }
  ~Rc4() { wipe(&context_, sizeof context_); }
  Rc4(const Rc4&) = delete;
  Rc4& operator=(const Rc4&) = delete;
  void setKey(std::span<const std::uint8_t> key) { arcfour_set_key(&context_, key.size(), key.data()); }
  void apply(std::uint8_t* bytes, std::size_t count) { arcfour_crypt(&context_, count, bytes, bytes); }
  // Moves the key stream on by count bytes without using them.
  void discard(std::size_t count);

 private:
  arcfour_ctx context_{};
};

}  // namespace qvorn::crypto
