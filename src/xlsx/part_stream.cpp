#include "xlsx/part_stream.h"

#include <zlib.h>

#include <memory>
#include <new>
#include <stdexcept>

namespace qvorn::xlsx {

namespace {

struct DeflateState {
  z_stream stream{};
  explicit DeflateState(int level) {
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  }
  ~DeflateState() { deflateEnd(&stream); }
  DeflateState(const DeflateState&) = delete;
  DeflateState& operator=(const DeflateState&) = delete;
};

}  // namespace

DeflatedBlock deflateBlock(std::string_view text, std::string_view dictionary, bool last, int level) {
  DeflateState state(level);
  z_stream& z = state.stream;
  if (!dictionary.empty()) {
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size()));
  }
  DeflatedBlock block;
  block.size = text.size();
  block.crc = static_cast<std::uint32_t>(
      crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(text.data()), text.size()));
  // Room for the worst case and the flush markers, so one call does it all.
  block.bytes.resize(deflateBound(&z, static_cast<uLong>(text.size())) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(block.bytes.data());
  z.avail_out = static_cast<uInt>(block.bytes.size());
  int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  if ((last && result != Z_STREAM_END) || (!last && result != Z_OK) || z.avail_in != 0) {
    throw std::runtime_error("deflate failed");
  }
  block.bytes.resize(block.bytes.size() - z.avail_out);
  return block;
}

PartStream::PartStream(ZipPackage& zip, WorkerPool& pool, int level, std::string_view name, bool mayPassFourGiB)
    : zip_(zip), pool_(pool), level_(level) {
  zip_.beginEntry(name, mayPassFourGiB);
  block_.reserve(kBlockSize);
}

void PartStream::write(std::string_view utf8) {
  while (!utf8.empty()) {
    std::size_t room = kBlockSize - block_.size();
    std::size_t take = std::min(room, utf8.size());
    block_.append(utf8.substr(0, take));
    utf8.remove_prefix(take);
    if (block_.size() == kBlockSize) submitBlock(false);
  }
}

void PartStream::submitBlock(bool last) {
  auto text = std::make_shared<std::string>(std::move(block_));
  auto dictionary = std::make_shared<std::string>(std::move(dictionary_));
  dictionary_.assign(text->size() >= kDictionarySize ? text->substr(text->size() - kDictionarySize)
                                                     : *dictionary + *text);
  if (dictionary_.size() > kDictionarySize) dictionary_.erase(0, dictionary_.size() - kDictionarySize);
  int level = level_;
  pending_.push_back(pool_.submit([text, dictionary, last, level] { return deflateBlock(*text, *dictionary, last, level); }));
  block_ = std::string();
  block_.reserve(kBlockSize);
  drain(static_cast<std::size_t>(pool_.threads()) + 1);
}

void PartStream::drain(std::size_t keep) {
  while (pending_.size() > keep) {
    DeflatedBlock block = pending_.front().get();
    pending_.pop_front();
    zip_.writeData(block.bytes);
    crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, block.crc, static_cast<z_off_t>(block.size)));
    size_ += block.size;
  }
}

void PartStream::finish() {
  submitBlock(true);
  drain(0);
  zip_.endEntry(crc_, size_);
}

}  // namespace qvorn::xlsx
