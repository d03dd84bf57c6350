#include "platform/crypto/hash_algorithm.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <nettle/hmac.h>
#include <nettle/nettle-meta.h>

#include "platform/crypto/secret_text.h"

namespace qvorn::crypto {

namespace {

const nettle_hash* nettleHash(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::Md5: return &nettle_md5;
    case HashAlgorithm::Sha1: return &nettle_sha1;
    case HashAlgorithm::Sha256: return &nettle_sha256;
    case HashAlgorithm::Sha384: return &nettle_sha384;
    case HashAlgorithm::Sha512: return &nettle_sha512;
  }
  return &nettle_sha1;
}

}  // namespace

std::optional<HashAlgorithm> hashAlgorithmNamed(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c != '-') folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (folded == "MD5") return HashAlgorithm::Md5;
  if (folded == "SHA1") return HashAlgorithm::Sha1;
  if (folded == "SHA256") return HashAlgorithm::Sha256;
  if (folded == "SHA384") return HashAlgorithm::Sha384;
  if (folded == "SHA512") return HashAlgorithm::Sha512;
  return std::nullopt;
}

const char* hashAlgorithmName(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::Md5: return "MD5";
    case HashAlgorithm::Sha1: return "SHA-1";
    case HashAlgorithm::Sha256: return "SHA-256";
    case HashAlgorithm::Sha384: return "SHA-384";
    case HashAlgorithm::Sha512: return "SHA-512";
  }
  return "";
}

std::size_t digestSize(HashAlgorithm algorithm) { return nettleHash(algorithm)->digest_size; }

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
  if (this != &other) {
    clear();
    bytes_ = other.bytes_;
  }
  return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    clear();
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

void SecretBytes::clear() noexcept {
  wipe(bytes_.data(), bytes_.size());
  bytes_.clear();
}

void SecretBytes::resize(std::size_t size, std::uint8_t fill) {
  if (size <= bytes_.size()) {
    wipe(bytes_.data() + size, bytes_.size() - size);
    bytes_.resize(size);
    return;
  }
  SecretBytes grown(size);
  std::copy(bytes_.begin(), bytes_.end(), grown.bytes_.begin());
  std::fill(grown.bytes_.begin() + static_cast<std::ptrdiff_t>(bytes_.size()), grown.bytes_.end(), fill);
  *this = std::move(grown);
}

Hash::Hash(HashAlgorithm algorithm)
    : hash_(nettleHash(algorithm)), context_(std::make_unique<std::uint8_t[]>(hash_->context_size)) {
  hash_->init(context_.get());
}

Hash::~Hash() { wipe(context_.get(), hash_->context_size); }

Hash& Hash::update(std::span<const std::uint8_t> bytes) {
  hash_->update(context_.get(), bytes.size(), bytes.data());
  return *this;
}

void Hash::digestInto(std::uint8_t* out) { hash_->digest(context_.get(), hash_->digest_size, out); }

SecretBytes Hash::digest() {
  SecretBytes out(hash_->digest_size);
  digestInto(out.data());
  return out;
}

std::size_t Hash::size() const { return hash_->digest_size; }

Hmac::Hmac(HashAlgorithm algorithm, std::span<const std::uint8_t> key)
    : hash_(nettleHash(algorithm)),
      contextSize_(hash_->context_size),
      contexts_(std::make_unique<std::uint8_t[]>(3 * contextSize_)) {
  std::uint8_t* base = contexts_.get();
  hmac_set_key(base, base + contextSize_, base + 2 * contextSize_, hash_, key.size(), key.data());
}

Hmac::~Hmac() { wipe(contexts_.get(), 3 * contextSize_); }

Hmac& Hmac::update(std::span<const std::uint8_t> bytes) {
  hmac_update(contexts_.get() + 2 * contextSize_, hash_, bytes.size(), bytes.data());
  return *this;
}

SecretBytes Hmac::digest() {
  SecretBytes out(hash_->digest_size);
  std::uint8_t* base = contexts_.get();
  hmac_digest(base, base + contextSize_, base + 2 * contextSize_, hash_, out.size(), out.data());
  return out;
}

}  // namespace qvorn::crypto
