#pragma once

// PartStream: one package part, compressed as it is written. The text is cut into
// blocks of a fixed size; each block is deflated on the worker pool as an independent
// piece of one deflate stream (primed with the 32 KiB of text before it, ended with a
// flush to a byte boundary, the last one ending the stream), and the pieces go into
// the package in order. Blocks are cut by size alone, so the bytes do not depend on how
// many threads there are; memory is a few blocks per thread, whatever the part's size.

#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <string_view>

#include "platform/xmldom/xml_sink.h"
#include "xlsx/worker_pool.h"
#include "xlsx/zip_package.h"

namespace qvorn::xlsx {

struct DeflatedBlock {
  std::string bytes;
  std::uint32_t crc = 0;  // CRC-32 of the block's text
  std::uint64_t size = 0;  // the text's length
};

// Deflates `text` as a piece of a raw deflate stream whose preceding text ends with
// `dictionary`; `last` ends the stream.
DeflatedBlock deflateBlock(std::string_view text, std::string_view dictionary, bool last, int level);

class PartStream final : public xmldom::XmlSink {
 public:
  static constexpr std::size_t kBlockSize = 1 << 20;
  static constexpr std::size_t kDictionarySize = 32 << 10;

  PartStream(ZipPackage& zip, WorkerPool& pool, int level, std::string_view name, bool mayPassFourGiB = false);

  void write(std::string_view utf8) override;
  // Deflates the rest and ends the entry.
  void finish();

 private:
  void submitBlock(bool last);
  void drain(std::size_t keep);

  ZipPackage& zip_;
  WorkerPool& pool_;
  int level_;
  std::string block_;
  std::string dictionary_;  // the last 32 KiB before block_
  std::deque<std::future<DeflatedBlock>> pending_;
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace qvorn::xlsx
