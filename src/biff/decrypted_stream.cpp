#include "biff/decrypted_stream.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "biff/encrypted_records.h"
#include "biff/record_stream.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

namespace {

// Reads [start, end) of the stream; bytes the file does not give read as zero.
void readRange(cfb::StreamReader& source, std::uint8_t* bytes, std::uint64_t start, std::uint64_t end) {
  source.seek(static_cast<std::int64_t>(start), cfb::SeekOrigin::Begin);
  std::size_t wanted = static_cast<std::size_t>(end - start);
  std::size_t got = source.read(bytes + start, wanted);
  if (got < wanted) std::memset(bytes + start + got, 0, wanted - got);
}

}  // namespace

DecryptedStream::DecryptedStream(cfb::StreamReader source, std::uint64_t from, const RecordCipher& cipher)
    : source_(std::move(source)), size_(source_.size()), from_(std::min(from, size_)) {
  std::uint64_t encrypted = size_ - from_;
  chunks_ = static_cast<std::size_t>((encrypted + kChunkSize - 1) / kChunkSize);
  firstRecord_.assign(chunks_, from_);
  done_ = std::make_unique<std::atomic<std::uint8_t>[]>(chunks_);
  copied_ = std::make_unique<std::atomic<std::uint8_t>[]>(chunks_);
  for (std::size_t i = 0; i < chunks_; ++i) {
    done_[i].store(0, std::memory_order_relaxed);
    copied_[i].store(0, std::memory_order_relaxed);
  }
  ciphers_.push_back(cipher.clone());
  if (size_ > 0) {
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    bytes_ = static_cast<std::uint8_t*>(mapped);
  }
  readRange(source_, bytes_, 0, from_);

  if (encrypted >= kThreadedFrom) {
    unsigned cores = std::thread::hardware_concurrency();
    unsigned workers = std::clamp(cores > 2 ? cores - 2 : 1u, 1u, kMaxWorkers);
    try {
      threads_.emplace_back([this, source = source_.clone()]() mutable { walk(source); });
      for (unsigned i = 0; i < workers; ++i) {
        ciphers_.push_back(cipher.clone());
        RecordCipher& own = *ciphers_.back();
        threads_.emplace_back([this, &own, source = source_.clone()]() mutable { work(own, source); });
      }
    } catch (const std::exception&) {
      // Fewer threads than wished (or no memory for another cipher): those started
      // finish the work (below, when not one).
    }
  }
  if (threads_.empty()) walk(source_);
  if (threads_.size() <= 1) work(*ciphers_.front(), source_);  // no worker: this thread decrypts
}

DecryptedStream::~DecryptedStream() {
  stop_.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads_) thread.join();
  if (bytes_ != nullptr) ::munmap(bytes_, static_cast<std::size_t>(size_));
}

std::uint64_t DecryptedStream::chunkEnd(std::size_t chunk) const {
  return std::min(size_, chunkStart(chunk) + kChunkSize);
}

bool DecryptedStream::copyNextChunk(cfb::StreamReader& source) {
  std::size_t chunk = nextCopy_.fetch_add(1);
  if (chunk >= chunks_) return false;
  readRange(source, bytes_, chunkStart(chunk), chunkEnd(chunk));
  copied_[chunk].store(1, std::memory_order_release);
  copied_[chunk].notify_all();
  return true;
}

void DecryptedStream::walk(cfb::StreamReader& source) {
  std::uint64_t at = from_;  // the next record header
  std::size_t noted = 0;
  for (std::size_t chunk = 0; chunk < chunks_; ++chunk) {
    if (stop_.load(std::memory_order_relaxed)) {
      // Release the workers waiting for chunks; they see the stop and end.
      noted_.store(chunks_, std::memory_order_release);
      noted_.notify_all();
      return;
    }
    // The chunk copied by whoever claimed it; claimed here when no one has.
    while (copied_[chunk].load(std::memory_order_acquire) == 0) {
      if (!copyNextChunk(source)) copied_[chunk].wait(0, std::memory_order_acquire);
    }
    std::uint64_t readEnd = chunkEnd(chunk);
    while (at + kRecordHeaderSize <= readEnd) {
      std::uint64_t next = at + kRecordHeaderSize + cfb::load16(bytes_ + at + 2);
      for (; noted < chunks_ && chunkStart(noted) < next; ++noted) firstRecord_[noted] = at;
      at = next;
    }
    if (chunk + 1 == chunks_) {
      for (; noted < chunks_; ++noted) firstRecord_[noted] = at;  // past the last whole header
    }
    // A chunk's decryption reads the headers that start in it, which may run into the
    // next chunk: only chunks before the last one walked are handed out (all at the end).
    std::size_t ready = chunk + 1 == chunks_ ? chunks_ : std::min(noted, chunk);
    if (ready > noted_.load(std::memory_order_relaxed)) {
      noted_.store(ready, std::memory_order_release);
      noted_.notify_all();
    }
  }
}

void DecryptedStream::work(RecordCipher& cipher, cfb::StreamReader& source) {
  // Copying runs this far ahead of the decryption at most: the chunks copied wait in
  // memory for a worker, and copying far ahead would only take the processors from it.
  constexpr std::size_t kCopyAhead = 8;
  for (;;) {
    if (nextCopy_.load(std::memory_order_relaxed) < next_.load(std::memory_order_relaxed) + kCopyAhead &&
        copyNextChunk(source)) {
      continue;
    }
    std::size_t chunk = next_.fetch_add(1);
    if (chunk >= chunks_) return;
    for (std::size_t seen = noted_.load(std::memory_order_acquire); seen <= chunk;
         seen = noted_.load(std::memory_order_acquire)) {
      noted_.wait(seen, std::memory_order_acquire);
    }
    if (stop_.load(std::memory_order_relaxed)) return;
    transformWindow(cipher, CipherDirection::Decrypt, 0, {bytes_, static_cast<std::size_t>(size_)},
                    static_cast<std::size_t>(firstRecord_[chunk]), static_cast<std::size_t>(chunkStart(chunk)),
                    static_cast<std::size_t>(chunkEnd(chunk)));
    done_[chunk].store(1, std::memory_order_release);
    done_[chunk].notify_all();
  }
}

std::uint64_t DecryptedStream::readyFrom(std::uint64_t start, std::uint64_t end) {
  end = std::min(end, size_);
  // The bytes before the first encrypted one are there from the start.
  std::size_t chunk = start < from_ ? 0 : static_cast<std::size_t>((start - from_) / kChunkSize);
  std::uint64_t ready = start < from_ ? from_ : chunkStart(chunk);
  for (; chunk < chunks_; ++chunk) {
    if (done_[chunk].load(std::memory_order_acquire) == 0) {
      if (ready >= end) break;  // what was asked for is ready
      done_[chunk].wait(0, std::memory_order_acquire);
    }
    ready = chunkEnd(chunk);
  }
  return std::max(ready, std::min(start, size_));
}

}  // namespace qvorn::biff
