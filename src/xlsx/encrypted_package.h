#pragma once

// The EncryptedPackage stream decrypted into memory: an 8-byte size of the package,
// then the package encrypted — by Standard encryption with AES in ECB over the whole
// stream, by Agile encryption in 4096-byte segments, each in CBC (AES or DES) from its own IV (keyData's
// hash of its salt and the segment's number). Before anything is allocated, the size is
// checked against the bytes the stream holds. For Agile encryption with data integrity
// the HMAC of the whole stream (keyData's hash, keyed by the decrypted HMAC key) must
// equal the decrypted HMAC value, or the package is refused.
//
// The stream is read in chunks; each chunk, once read and taken into the HMAC, is
// decrypted in place by a worker, so decryption of a large package runs on several
// threads while the stream is still being read, and the same bytes come out whatever
// the number of threads.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>

#include "platform/cfb/stream_reader.h"
#include "platform/crypto/hash_algorithm.h"
#include "xlsx/encryption_info.h"

namespace qvorn::xlsx {

class EncryptedPackageError : public std::runtime_error {
 public:
  EncryptedPackageError(const std::string& what, bool integrity) : std::runtime_error(what), integrity(integrity) {}
  bool integrity;  // the data integrity check failed (else: the stream is cut short or lies)
};

class DecryptedPackage {
 public:
  DecryptedPackage() = default;
  DecryptedPackage(std::unique_ptr<std::uint8_t[]> bytes, std::uint64_t size) : bytes_(std::move(bytes)), size_(size) {}
  std::span<const std::uint8_t> bytes() const { return {bytes_.get(), static_cast<std::size_t>(size_)}; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::uint64_t size_ = 0;
};

// `info` is the Standard or Agile description, `key` the package key it unlocked.
// Up to `threads` threads decrypt (0: the machine's choice, from 1 MiB). Throws
// EncryptedPackageError, or std::bad_alloc when the package cannot be held.
DecryptedPackage decryptPackage(cfb::StreamReader stream, const EncryptionInfo& info, const crypto::SecretBytes& key,
                                unsigned threads = 0);

}  // namespace qvorn::xlsx
