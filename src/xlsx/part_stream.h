#pragma once

// PartStream: one package part, compressed as it is written. The text is cut into
// blocks of a fixed size; each block is deflated on the worker pool as an independent
// piece of one deflate stream (primed with the 32 KiB of text before it, ended with a
// flush to a byte boundary, the last one ending the stream), and the pieces go into
// the package in order. Blocks are cut by size alone, so the bytes do not depend on how
// many threads there are; memory is a few blocks per thread, whatever the part's size.
// Blocks deflated elsewhere (a sheet's rows, deflated where they were rendered) can
// stand between them as pieces with no dictionary.

#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xmldom/xml_sink.h"
#include "xlsx/worker_pool.h"
#include "xlsx/zip_package.h"

struct z_stream_s;

namespace qvorn::xlsx {

struct DeflatedBlock {
  std::string bytes;
  std::uint32_t crc = 0;  // CRC-32 of the block's text
  std::uint64_t size = 0;  // the text's length
};

// Deflates `text` as a piece of a raw deflate stream whose preceding text ends with
// `dictionary`; `last` ends the stream. `room` is memory to use again for the result.
DeflatedBlock deflateBlock(std::string_view text, std::string_view dictionary, bool last, int level,
                           std::string room = {});
// The same with no dictionary and not the last: a piece that may stand anywhere in the
// stream but at its end, for text rendered and deflated on one worker.
inline DeflatedBlock deflatePiece(std::string_view text, int level, std::string room = {}) {
  return deflateBlock(text, {}, false, level, std::move(room));
}

// A piece as deflatePiece makes it, from text handed in parts, so that the text need
// not be held whole; on the thread that made it, and one at a time on that thread (it
// uses the thread's compressor).
class PieceDeflater {
 public:
  explicit PieceDeflater(int level);
  void add(std::string_view text);
  DeflatedBlock finish();

 private:
  void run(std::string_view text, int flush);
  z_stream_s& stream_;
  std::string bytes_;
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;
};

// The package's deflate work in order: each part's start, its blocks as they are
// submitted to the pool, and its end. The ZIP entries are written from the front as the
// blocks are done, so that the next part is being made while the last blocks of one
// are still being deflated. Used from one thread (the one writing the parts).
class DeflateQueue {
 public:
  struct Done {
    DeflatedBlock block;
    std::string text;  // the block's text, whose memory later blocks use again
  };

  DeflateQueue(ZipPackage& zip, WorkerPool& pool) : zip_(zip), pool_(pool) {}

  WorkerPool& pool() { return pool_; }
  void beginEntry(std::string_view name, bool mayPassFourGiB);
  void add(std::future<Done> block);
  void endEntry();
  // Writes what is done from the front, waiting while more than a few blocks per thread
  // are outstanding.
  void drain() { drainTo(static_cast<std::size_t>(pool_.threads()) + 1); }
  // Writes everything; the last entry is complete after this.
  void finish() { drainTo(0); }

  // A buffer whose memory an earlier block used, or an empty one; and one to use again.
  std::string spareBuffer();
  // Keeps as many as the blocks in flight can use, not every buffer the package passed through.
  void recycle(std::string buffer) {
    if (buffer.capacity() != 0 && spare_.size() < static_cast<std::size_t>(pool_.threads()) + 2) {
      spare_.push_back(std::move(buffer));
    }
  }

 private:
  struct Item {
    enum Kind { Begin, Block, End } kind;
    std::string name;
    bool mayPassFourGiB = false;
    std::future<Done> block;
  };
  void drainTo(std::size_t keep);

  ZipPackage& zip_;
  WorkerPool& pool_;
  std::deque<Item> items_;
  std::size_t blocks_ = 0;  // Block items in items_
  std::vector<std::string> spare_;
  std::uint32_t crc_ = 0;  // of the entry being written
  std::uint64_t size_ = 0;
};

class PartStream final : public xmldom::XmlSink {
 public:
  static constexpr std::size_t kBlockSize = 1 << 20;
  static constexpr std::size_t kDictionarySize = 32 << 10;

  PartStream(DeflateQueue& queue, int level, std::string_view name, bool mayPassFourGiB = false);

  void write(std::string_view utf8) override;
  // Submits the text written so far as a block of its own, so that blocks deflated
  // elsewhere (deflatePiece, PieceDeflater) can follow with addBlock; text written after them is
  // deflated with no dictionary.
  void cutBlock();
  void addBlock(std::future<DeflateQueue::Done> block) { queue_.add(std::move(block)); }
  // Submits the rest; the entry ends once the queue has written it.
  void finish();

 private:
  void submitBlock(bool last);

  DeflateQueue& queue_;
  int level_;
  std::string block_;
  std::string dictionary_;  // the last 32 KiB before block_
};

}  // namespace qvorn::xlsx
