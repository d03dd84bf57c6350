#pragma once

// Hashes and HMACs chosen when the file is read (an encrypted package names its own:
// MD5, SHA-1, SHA-256, SHA-384 or SHA-512), all from Nettle. The state is wiped when the
// object goes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

struct nettle_hash;

namespace qvorn::crypto {

enum class HashAlgorithm : std::uint8_t { Md5, Sha1, Sha256, Sha384, Sha512 };

// The algorithm a name of the form the packages use ("SHA512", "SHA-1", "MD5") names.
std::optional<HashAlgorithm> hashAlgorithmNamed(std::string_view name);
// "SHA-512", ...
const char* hashAlgorithmName(HashAlgorithm algorithm);
std::size_t digestSize(HashAlgorithm algorithm);

// Wiped bytes: keys, digests and other secrets of a size known only when the file is read.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : bytes_(size) {}
  explicit SecretBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  SecretBytes(const SecretBytes& other) : bytes_(other.bytes_) {}
  SecretBytes& operator=(const SecretBytes& other);
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  ~SecretBytes() { clear(); }

  void clear() noexcept;
  // Cut to `size`, or filled up to it with `fill`.
  void resize(std::size_t size, std::uint8_t fill);
  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  std::span<const std::uint8_t> span() const noexcept { return bytes_; }
  std::span<std::uint8_t> span() noexcept { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

class Hash {
 public:
  explicit Hash(HashAlgorithm algorithm);
  ~Hash();
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  Hash& update(std::span<const std::uint8_t> bytes);
  // The digest of what was given, and the hash started again.
  SecretBytes digest();
  void digestInto(std::uint8_t* out);  // digestSize bytes
  std::size_t size() const;

 private:
  const nettle_hash* hash_;
  std::unique_ptr<std::uint8_t[]> context_;
};

class Hmac {
 public:
  Hmac(HashAlgorithm algorithm, std::span<const std::uint8_t> key);
  ~Hmac();
  Hmac(const Hmac&) = delete;
  Hmac& operator=(const Hmac&) = delete;

  Hmac& update(std::span<const std::uint8_t> bytes);
  SecretBytes digest();

 private:
  const nettle_hash* hash_;
  std::size_t contextSize_;
  std::unique_ptr<std::uint8_t[]> contexts_;  // outer, inner, state
};

}  // namespace qvorn::crypto
