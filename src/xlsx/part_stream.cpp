#include "xlsx/part_stream.h"

#include <zlib.h>

#include <memory>
#include <new>
#include <stdexcept>

namespace qvorn::xlsx {

namespace {

// Level 4 with lazy matches up to 8 bytes long (not 4) and chains of 8 (not 16): on
// text-heavy sheets 7% smaller and a fifth faster, on numbers as small and a little
// faster (levels 1 to 3 are a quarter larger on sheet XML).
void tune(z_stream& z, int level) {
  if (level == 4) deflateTune(&z, 4, 8, 16, 8);
}

// One compressor per thread, reset between blocks, so that its 270 KiB of tables are
// not allocated and faulted in again for every block.
struct DeflateState {
  z_stream stream{};
  int level = -1;
  // Room for the worst case, not cleared (of a block's room only the tenth it is
  // deflated to is touched); the result is copied out at its size.
  std::unique_ptr<Bytef[]> out;
  std::size_t outSize = 0;
  Bytef* room(std::size_t size) {
    if (size > outSize) {
      out = std::make_unique_for_overwrite<Bytef[]>(size);
      outSize = size;
    }
    return out.get();
  }
  DeflateState() = default;
  ~DeflateState() {
    if (level >= 0) deflateEnd(&stream);
  }
  DeflateState(const DeflateState&) = delete;
  DeflateState& operator=(const DeflateState&) = delete;
  z_stream& begin(int wanted) {
    if (level != wanted) {
      if (level >= 0) deflateEnd(&stream);
      level = -1;
      stream = z_stream{};
      if (deflateInit2(&stream, wanted, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
      level = wanted;
    } else if (deflateReset(&stream) != Z_OK) {
      throw std::runtime_error("deflate failed");
    }
    tune(stream, wanted);  // a reset takes the level's parameters again
    return stream;
  }
};

DeflateState& threadState() {
  thread_local DeflateState state;
  return state;
}

}  // namespace

DeflatedBlock deflateBlock(std::string_view text, std::string_view dictionary, bool last, int level,
                           std::string room) {
  DeflateState& state = threadState();
  z_stream& z = state.begin(level);
  if (!dictionary.empty()) {
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size()));
  }
  DeflatedBlock block;
  block.size = text.size();
  block.crc = static_cast<std::uint32_t>(
      crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(text.data()), text.size()));
  // Room for the worst case and the flush markers, so one call does it all.
  std::size_t bound = deflateBound(&z, static_cast<uLong>(text.size())) + 16;
  Bytef* out = state.room(bound);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out;
  z.avail_out = static_cast<uInt>(bound);
  int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  if ((last && result != Z_STREAM_END) || (!last && result != Z_OK) || z.avail_in != 0) {
    throw std::runtime_error("deflate failed");
  }
  block.bytes = std::move(room);
  block.bytes.assign(reinterpret_cast<const char*>(out), bound - z.avail_out);
  return block;
}

PieceDeflater::PieceDeflater(int level) : stream_(threadState().begin(level)) {
  crc_ = static_cast<std::uint32_t>(crc32_z(0, nullptr, 0));
}

void PieceDeflater::run(std::string_view text, int flush) {
  constexpr std::size_t kRoom = 16 << 10;  // the output between appends: its size changes no byte
  DeflateState& state = threadState();
  Bytef* out = state.room(kRoom);
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream_.avail_in = static_cast<uInt>(text.size());
  do {
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(kRoom);
    if (deflate(&stream_, flush) == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
    bytes_.append(reinterpret_cast<const char*>(out), kRoom - stream_.avail_out);
  } while (stream_.avail_out == 0);
  if (stream_.avail_in != 0) throw std::runtime_error("deflate failed");
}

void PieceDeflater::add(std::string_view text) {
  crc_ = static_cast<std::uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(text.data()), text.size()));
  size_ += text.size();
  run(text, Z_NO_FLUSH);
}

DeflatedBlock PieceDeflater::finish() {
  run({}, Z_SYNC_FLUSH);
  // The piece waits in the queue until the pieces before it are written: it keeps its
  // bytes, not the room its appends doubled into.
  bytes_.shrink_to_fit();
  return DeflatedBlock{std::move(bytes_), crc_, size_};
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
      recycle(std::move(done.text));
      recycle(std::move(done.block.bytes));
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
  // Most parts and the text around a sheet's rows are far shorter than a block: the
  // buffer grows with the text rather than taking a block's size up front.
  block_ = queue_.spareBuffer();
}

void PartStream::cutBlock() {
  if (!block_.empty()) submitBlock(false);
  dictionary_.clear();
}

void PartStream::finish() {
  submitBlock(true);
  queue_.endEntry();
}

}  // namespace qvorn::xlsx
