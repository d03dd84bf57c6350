#include "xlsx/encrypted_package.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/cfb/little_endian.h"
#include "platform/crypto/block_cipher.h"
#include "platform/crypto/primitives.h"
#include "xlsx/package_key.h"

namespace qvorn::xlsx {

namespace {

using crypto::SecretBytes;

constexpr std::size_t kSegmentSize = 4096;
constexpr std::size_t kChunkSize = 64 * kSegmentSize;  // a worker's share: whole segments
constexpr std::uint64_t kThreadedFrom = 1u << 20;     // smaller packages: no threads
constexpr unsigned kMaxWorkers = 8;
constexpr std::size_t kHeaderSize = 8;

// Agile's block keys of the data integrity values.
constexpr std::array<std::uint8_t, 8> kHmacKeyBlock = {0x5f, 0xb2, 0xad, 0x01, 0x0c, 0xb9, 0xe1, 0xf6};
constexpr std::array<std::uint8_t, 8> kHmacValueBlock = {0xa0, 0x67, 0x7f, 0x02, 0xb2, 0x2c, 0x84, 0x33};

// The chunks of the stream: read (and taken into the HMAC) by one thread, in order,
// and decrypted in place by any, each as soon as it has been read.
class ChunkWork {
 public:
  ChunkWork(std::uint8_t* bytes, std::uint64_t size, const crypto::BlockDecryption& cipher, const AgileCipherParams* agile)
      : bytes_(bytes), size_(size), chunks_((size + kChunkSize - 1) / kChunkSize), cipher_(cipher), agile_(agile) {}

  std::size_t chunks() const { return chunks_; }
  std::uint64_t chunkStart(std::size_t chunk) const { return static_cast<std::uint64_t>(chunk) * kChunkSize; }
  std::uint64_t chunkEnd(std::size_t chunk) const { return std::min<std::uint64_t>(chunkStart(chunk) + kChunkSize, size_); }

  void markRead(std::size_t chunk) {
    std::lock_guard lock(mutex_);
    read_ = chunk + 1;
    ready_.notify_all();
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    ready_.notify_all();
  }

  // Takes chunks until none is left (or the reading stopped), decrypting each once it
  // is read. On a worker, a failure (no memory for the hash) stops the work and is kept
  // for the reading thread to raise.
  void work() noexcept {
    try {
      std::optional<crypto::Hash> hash;
      if (agile_ != nullptr) hash.emplace(agile_->hash);
      for (;;) {
        std::size_t chunk = next_.fetch_add(1);
        if (chunk >= chunks_) return;
        {
          std::unique_lock lock(mutex_);
          ready_.wait(lock, [&] { return stopped_ || read_ > chunk; });
          if (read_ <= chunk) return;
        }
        decrypt(chunk, hash ? &*hash : nullptr);
      }
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      stopped_ = true;
      ready_.notify_all();
    }
  }
  // Raises what a worker failed with; after every worker has ended.
  void raiseFailure() {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void decrypt(std::size_t chunk, crypto::Hash* hash) {
    std::uint64_t start = chunkStart(chunk), end = chunkEnd(chunk);
    if (agile_ == nullptr) {
      cipher_.decryptEcb(bytes_ + start, static_cast<std::size_t>(end - start));
      return;
    }
    // Each segment's IV: keyData's hash of its salt and the segment's number (32 bits,
    // little-endian), cut to the block (every hash read is at least a block long).
    std::array<std::uint8_t, 64> digest;
    for (std::uint64_t at = start; at < end; at += kSegmentSize) {
      std::array<std::uint8_t, 4> number;
      auto segment = static_cast<std::uint32_t>(at / kSegmentSize);
      for (int i = 0; i < 4; ++i) number[i] = static_cast<std::uint8_t>(segment >> (8 * i));
      hash->update(agile_->salt).update(number).digestInto(digest.data());
      cipher_.decryptCbc(std::span(digest).first(cipher_.blockSize()), bytes_ + at,
                      static_cast<std::size_t>(std::min<std::uint64_t>(kSegmentSize, end - at)));
    }
  }

  std::uint8_t* bytes_;
  std::uint64_t size_;
  std::size_t chunks_;
  const crypto::BlockDecryption& cipher_;
  const AgileCipherParams* agile_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::size_t read_ = 0;
  bool stopped_ = false;
  std::atomic<std::size_t> next_{0};
  std::exception_ptr failure_;  // under mutex_
};

class Workers {
 public:
  Workers(ChunkWork& work, unsigned count) : work_(work) {
    for (unsigned i = 0; i < count; ++i) {
      try {
        threads_.emplace_back([&work] { work.work(); });
      } catch (...) {
        break;  // no thread (or no memory for one): the reading thread decrypts the rest
      }
    }
  }
  ~Workers() {
    work_.stop();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  ChunkWork& work_;
  std::vector<std::thread> threads_;
};

std::uint64_t readInto(cfb::StreamReader& stream, std::uint8_t* out, std::uint64_t count) {
  std::uint64_t done = 0;
  while (done < count) {
    std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, std::size_t{1} << 30));
    std::size_t got = stream.read(out + done, part);
    done += got;
    if (got < part) break;
  }
  return done;
}

// Workers beside the reading thread, which decrypts too: as many as asked (or one per
// processor for packages from 1 MiB), never more than there are chunks for them.
unsigned workerCount(unsigned asked, std::uint64_t size) {
  std::uint64_t chunks = (size + kChunkSize - 1) / kChunkSize;
  unsigned threads = asked;
  if (threads == 0) threads = size < kThreadedFrom ? 1 : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::uint64_t>({threads - 1u, kMaxWorkers, chunks - 1}));
}

// Decrypts the value Agile's data integrity keeps with the package key.
SecretBytes integrityValue(const AgileEncryptionInfo& info, const SecretBytes& key,
                           std::span<const std::uint8_t> blockKey, std::span<const std::uint8_t> encrypted) {
  SecretBytes iv = agileIv(info.keyData, blockKey);
  SecretBytes value(encrypted);
  crypto::BlockDecryption(info.keyData.cipher, key.span()).decryptCbc(iv.span(), value.data(), value.size());
  value.resize(crypto::digestSize(info.keyData.hash), 0);
  return value;
}

}  // namespace

DecryptedPackage decryptPackage(cfb::StreamReader stream, const EncryptionInfo& info, const SecretBytes& key,
                                unsigned threads) {
  const auto* agile = std::get_if<AgileEncryptionInfo>(&info);
  std::array<std::uint8_t, kHeaderSize> header;
  if (stream.size() < kHeaderSize || readInto(stream, header.data(), kHeaderSize) != kHeaderSize) {
    throw EncryptedPackageError("the EncryptedPackage stream is cut short", false);
  }
  std::uint64_t size = cfb::load64(header.data());
  // The encrypted bytes are whole blocks; the stream must hold them all.
  crypto::BlockDecryption cipher(agile != nullptr ? agile->keyData.cipher : crypto::BlockCipher::Aes, key.span());
  std::uint64_t block = cipher.blockSize();
  std::uint64_t present = stream.size() - kHeaderSize;
  if (size > present || (size + block - 1) / block * block > present) {
    throw EncryptedPackageError("the encrypted package claims " + std::to_string(size) + " bytes, but its stream holds " +
                                    std::to_string(present),
                                false);
  }
  if (size == 0) throw EncryptedPackageError("the encrypted package is empty", false);
  std::uint64_t encrypted = (size + block - 1) / block * block;
  auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(encrypted));

  std::optional<crypto::Hmac> hmac;
  if (agile != nullptr && agile->hasDataIntegrity) {
    SecretBytes hmacKey = integrityValue(*agile, key, kHmacKeyBlock, agile->encryptedHmacKey);
    hmac.emplace(agile->keyData.hash, hmacKey.span());
    hmac->update(header);
  }
  ChunkWork work(bytes.get(), encrypted, cipher, agile != nullptr ? &agile->keyData : nullptr);
  {
    Workers workers(work, workerCount(threads, encrypted));
    for (std::size_t chunk = 0; chunk < work.chunks(); ++chunk) {
      std::uint64_t start = work.chunkStart(chunk), end = work.chunkEnd(chunk);
      if (readInto(stream, bytes.get() + start, end - start) != end - start) {
        throw EncryptedPackageError("the EncryptedPackage stream could not be read", false);
      }
      if (hmac) hmac->update({bytes.get() + start, static_cast<std::size_t>(end - start)});
      work.markRead(chunk);
    }
    if (hmac) {
      // What the stream holds past the package's last block is in the HMAC too.
      std::array<std::uint8_t, 4096> rest;
      for (;;) {
        std::size_t got = stream.read(rest.data(), rest.size());
        hmac->update({rest.data(), got});
        if (got < rest.size()) break;
      }
    }
    work.work();
  }
  work.raiseFailure();
  if (hmac) {
    SecretBytes expected = integrityValue(*agile, key, kHmacValueBlock, agile->encryptedHmacValue);
    if (!crypto::equalSecret(hmac->digest().span(), expected.span())) {
      throw EncryptedPackageError("the encrypted package fails its data integrity check (it was changed or damaged)", true);
    }
  }
  return DecryptedPackage(std::move(bytes), size);
}

}  // namespace qvorn::xlsx
