#pragma once

// DecryptedStream: an encrypted workbook stream taken into memory and decrypted by
// threads while the reader goes through it. The stream is cut into chunks of whole
// 1024-byte blocks. Each chunk is copied from the file by whichever thread claims it
// first (the workers a few chunks ahead of the decryption, and the walking thread when
// it finds its next chunk unclaimed), so that the copying and its page faults are
// spread over the threads; one thread walks the record headers (which are in clear) in
// order, noting for each chunk the record that covers its first byte; the workers
// decrypt the chunks so noted, each independently. A read waits only for the chunks it
// reads, so readers of different parts (the sheets on their threads) go on at once.
// Without threads (a small stream, or none to be had) all of it is done at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "biff/record_cipher.h"
#include "platform/cfb/stream_reader.h"

namespace qvorn::biff {

class DecryptedStream : public cfb::MemoryStreamSource {
 public:
  // The records of `source` from `from` (a record's start) on are decrypted with
  // copies of the cipher. Raises std::bad_alloc when the stream cannot be held.
  DecryptedStream(cfb::StreamReader source, std::uint64_t from, const RecordCipher& cipher);
  ~DecryptedStream() override;
  DecryptedStream(const DecryptedStream&) = delete;
  DecryptedStream& operator=(const DecryptedStream&) = delete;

  const std::uint8_t* data() const noexcept override { return bytes_; }
  std::uint64_t size() const noexcept override { return size_; }
  std::uint64_t readyFrom(std::uint64_t start, std::uint64_t end) override;

 private:
  static constexpr std::size_t kChunkSize = 256 * 1024;    // a multiple of the cipher's block
  static constexpr std::uint64_t kThreadedFrom = 2u << 20;  // smaller streams: no threads
  static constexpr unsigned kMaxWorkers = 4;

  std::uint64_t chunkStart(std::size_t chunk) const { return from_ + static_cast<std::uint64_t>(chunk) * kChunkSize; }
  std::uint64_t chunkEnd(std::size_t chunk) const;
  void walk(cfb::StreamReader& source);
  void work(RecordCipher& cipher, cfb::StreamReader& source);
  // Copies the next unclaimed chunk from the file; false when every chunk is claimed.
  bool copyNextChunk(cfb::StreamReader& source);

  cfb::StreamReader source_;
  // Mapped memory, given back whole at the end; its 4 KiB pages come as the stream is
  // read into it (2 MiB pages were slower whenever the machine's free memory had to be
  // backed again by the host, as in the cell arena).
  std::uint8_t* bytes_ = nullptr;
  std::uint64_t size_;
  std::uint64_t from_;
  std::size_t chunks_ = 0;
  std::vector<std::uint64_t> firstRecord_;  // per chunk: the start of the record covering its first byte
  std::unique_ptr<std::atomic<std::uint8_t>[]> copied_;  // per chunk: copied from the file
  std::atomic<std::size_t> nextCopy_{0};    // the next chunk to be claimed for copying
  std::atomic<std::size_t> noted_{0};       // chunks walked, with their first record noted
  std::unique_ptr<std::atomic<std::uint8_t>[]> done_;
  std::atomic<std::size_t> next_{0};  // the next chunk a worker takes
  std::atomic<bool> stop_{false};     // the reader is done: what is left need not be decrypted
  std::vector<std::unique_ptr<RecordCipher>> ciphers_;
  std::vector<std::thread> threads_;
};

}  // namespace qvorn::biff
