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

DeflatedBlock deflateBlock(std::string_view text, std::string_view dictionary, bool last, int level,
                           std::string room) {
  DeflateState state(level);
  z_stream& z = state.stream;
  if (!dictionary.empty()) {
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size()));
  }
  DeflatedBlock block;
  block.bytes = std::move(room);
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

void DeflateQueue::beginEntry(std::string_view name, bool mayPassFourGiB) {
  items_.push_back({Item::Begin, std::string(name), mayPassFourGiB, {}});
}

void DeflateQueue::add(std::future<Done> block) {
  items_.push_back({Item::Block, {}, false, std::move(block)});
  ++blocks_;
  drain();
}

void DeflateQueue::endEntry() { items_.push_back({Item::End, {}, false, {}}); }

void DeflateQueue::drainTo(std::size_t keep) {
  while (!items_.empty()) {
    Item& item = items_.front();
    if (item.kind == Item::Begin) {
      zip_.beginEntry(item.name, item.mayPassFourGiB);
      crc_ = 0;
      size_ = 0;
    } else if (item.kind == Item::End) {
      zip_.endEntry(crc_, size_);
    } else {
      if (blocks_ <= keep) return;
      Done done = item.block.get();
      --blocks_;
      zip_.writeData(done.block.bytes);
      crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, done.block.crc, static_cast<z_off_t>(done.block.size)));
      size_ += done.block.size;
      spare_.push_back(std::move(done.text));
      spare_.push_back(std::move(done.block.bytes));
    }
    items_.pop_front();
  }
}

std::string DeflateQueue::spareBuffer() {
  if (spare_.empty()) return {};
  std::string buffer = std::move(spare_.back());
  spare_.pop_back();
  buffer.clear();
  return buffer;
}

PartStream::PartStream(DeflateQueue& queue, int level, std::string_view name, bool mayPassFourGiB)
    : queue_(queue), level_(level) {
  queue_.beginEntry(name, mayPassFourGiB);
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
  auto dictionary = std::make_shared<std::string>(std::move(dictionary_));
  std::string_view text(block_);
  dictionary_.assign(text.size() >= kDictionarySize ? std::string(text.substr(text.size() - kDictionarySize))
                                                    : *dictionary + block_);
  if (dictionary_.size() > kDictionarySize) dictionary_.erase(0, dictionary_.size() - kDictionarySize);
  int level = level_;
  queue_.add(queue_.pool().submit(
      [text = std::move(block_), dictionary, last, level, room = queue_.spareBuffer()]() mutable {
        DeflatedBlock block = deflateBlock(text, *dictionary, last, level, std::move(room));
        return DeflateQueue::Done{std::move(block), std::move(text)};
      }));
  block_ = queue_.spareBuffer();
  block_.reserve(kBlockSize);
}

void PartStream::finish() {
  submitBlock(true);
  queue_.endEntry();
}

}  // namespace qvorn::xlsx
