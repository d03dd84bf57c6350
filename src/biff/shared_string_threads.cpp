#include "biff/shared_string_threads.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kExtSstRecord = 0x00FF;
// Measured on the string-heavy benchmark workbooks (docs/PERFORMANCE.md).
constexpr unsigned kThreadsByDefault = 6;
constexpr std::uint64_t kThreadsFromBytes = 512 * 1024;
// However many threads a read may use, more chunks than this gain nothing.
constexpr unsigned kMostChunks = 64;
constexpr std::uint32_t kStringHeadSize = 3;
constexpr std::size_t kBucketInfoSize = 8;  // stream position (32 bits), offset in its record, reserved

struct Extent {
  std::uint64_t bodyStart;
  std::uint16_t id;
  std::uint16_t length;
  std::uint64_t end() const { return bodyStart + length; }
};

// The records the strings may take bytes from, the SST's and the CONTINUE records after
// it, and what EXTSST says about the buckets.
struct Chain {
  std::vector<Extent> records;
  std::uint32_t bucketSize = 0;
  std::vector<std::uint64_t> bucketStarts;  // the stream position of each bucket's first string
};

// Where a string's head is taken from: a record of the chain and a position in its body.
struct Place {
  std::size_t record = 0;
  std::uint64_t position = 0;
};

struct Chunk {
  std::uint32_t first = 0;  // the index of its first string
  std::uint32_t count = 0;
  Place start;
  std::unique_ptr<SharedStringTable> texts;  // holds the chunk's texts
  std::vector<std::pair<std::uint32_t, std::vector<TextRun>>> runs;  // its rich strings', by position
  std::uint64_t end = 0;  // the stream position after its last string
  bool whole = false;     // every string of it was read
};

// Maps the chain from the reader's current record on. False when a record's body runs
// past the end of the stream: the sequential read alone settles what that gives.
bool mapChain(XlsStorage& storage, const ContinuedStringReader& reader, Chain& chain) {
  std::uint64_t size = storage.size();
  chain.records.push_back(Extent{reader.bodyStart(), reader.header().id, reader.header().length});
  if (chain.records.back().end() > size) return false;
  std::uint64_t at = chain.records.back().end();
  while (at + kRecordHeaderSize <= size) {
    std::uint8_t head[kRecordHeaderSize];
    storage.Seek(static_cast<std::int64_t>(at), 0);
    if (storage.ReadHeader(head) < kRecordHeaderSize) return false;
    Extent next{at + kRecordHeaderSize, cfb::load16(head), cfb::load16(head + 2)};
    if (next.end() > size) return false;
    if (next.id == kContinueRecord) {
      chain.records.push_back(next);
      at = next.end();
      continue;
    }
    if (next.id == kExtSstRecord && next.length >= 2) {
      std::vector<std::uint8_t> body(next.length);
      if (storage.Read(body.data(), body.size()) < body.size()) return false;
      chain.bucketSize = cfb::load16(body.data());
      for (std::size_t i = 2; i + kBucketInfoSize <= body.size(); i += kBucketInfoSize) {
        chain.bucketStarts.push_back(cfb::load32(body.data() + i));
      }
    }
    break;
  }
  return true;
}

// The place from which a reader standing at `position` takes the next string's head:
// a record with fewer than 3 bytes left is passed over, as the reader passes over it.
// Nothing when the position lies in no record's body.
std::optional<Place> placeOf(const std::vector<Extent>& records, std::uint64_t position) {
  auto after = std::upper_bound(records.begin(), records.end(), position,
                                [](std::uint64_t p, const Extent& e) { return p < e.bodyStart; });
  if (after == records.begin()) return std::nullopt;
  std::size_t r = static_cast<std::size_t>(after - records.begin()) - 1;
  if (position > records[r].end()) return std::nullopt;
  while (records[r].end() - position < kStringHeadSize && r + 1 < records.size()) position = records[++r].bodyStart;
  return Place{r, position};
}

void enter(ContinuedStringReader& reader, const std::vector<Extent>& records, const Place& place) {
  const Extent& record = records[place.record];
  reader.enterAt(RecordHeader{record.id, record.length}, record.bodyStart, place.position);
}

// The table's entries being filled: the chunk of strings from `first` goes into the
// entries from `base + first`.
struct Filling {
  SharedStringTable& strings;
  std::uint32_t base;
};

// Decodes the chunk's strings with a reader standing at its start.
void decodeChunk(ContinuedStringReader& reader, Chunk& chunk, const Filling& into) {
  try {
    chunk.texts = std::make_unique<SharedStringTable>();
    std::string text;
    std::vector<TextRun> runs;
    for (std::uint32_t i = 0; i < chunk.count; ++i) {
      if (!reader.readStringInto(text, &runs)) return;
      into.strings.setText(into.base + chunk.first + i, chunk.texts->storeText(text));
      if (!runs.empty()) chunk.runs.emplace_back(into.base + chunk.first + i, std::move(runs));
    }
    chunk.end = reader.position();
    chunk.whole = true;
  } catch (const std::exception&) {
    chunk.whole = false;  // out of memory: the sequential read meets the same
  }
}

// Decodes the chunk through a clone of the storage. The clone is made beforehand, on the
// thread that reads the storage itself meanwhile.
void decodeOnClone(XlsStorage& own, const Chain& chain, Chunk& chunk, const Filling& into) {
  ContinuedStringReader reader(own);
  enter(reader, chain.records, chunk.start);
  decodeChunk(reader, chunk, into);
}

// Threads for the chunks; where no thread can be started, the chunk is decoded at once.
class Workers {
 public:
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { join(); }

  void run(const XlsStorage& storage, const Chain& chain, Chunk& chunk, const Filling& into) {
    std::shared_ptr<XlsStorage> own;
    try {
      own = storage.readingClone();
    } catch (const std::exception&) {
      chunk.whole = false;
      return;
    }
    auto job = [own, &chain, &chunk, &into] { decodeOnClone(*own, chain, chunk, into); };
    try {
      threads_.emplace_back(job);
    } catch (const std::exception&) {
      job();
    }
  }
  void join() {
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  std::vector<std::thread> threads_;
};

// Chunk starts at EXTSST's buckets, about equal in bytes. Only the first chunk when the
// index gives no usable start: a bucket start outside the chain's bodies, or not after
// the one before it.
void chunksFromIndex(const Chain& chain, std::uint32_t unique, unsigned threads, std::deque<Chunk>& chunks) {
  const Place first = chunks.front().start;
  std::uint64_t span = chain.records.back().end() - first.position;
  for (std::size_t b = 1; b < chain.bucketStarts.size() && chunks.size() < threads; ++b) {
    std::uint64_t index = std::uint64_t{b} * chain.bucketSize;
    if (index >= unique) break;
    if (chain.bucketStarts[b] < first.position + span * chunks.size() / threads) continue;
    std::optional<Place> place = placeOf(chain.records, chain.bucketStarts[b]);
    if (!place || place->position <= chunks.back().start.position || index <= chunks.back().first) {
      chunks.resize(1);
      return;
    }
    Chunk next;
    next.first = static_cast<std::uint32_t>(index);
    next.start = *place;
    chunks.push_back(std::move(next));
  }
}

// Passes over the strings from the first chunk's start, which the reader stands at,
// handing each chunk to a thread once its end is found, until all but the last chunk
// are out; the reader then stands at the last chunk's start. False when a string cannot
// be passed over.
bool measureChunks(XlsStorage& storage, ContinuedStringReader& reader, const Chain& chain, std::uint32_t unique,
                   unsigned threads, const Filling& into, Workers& workers, std::deque<Chunk>& chunks) {
  const std::uint64_t from = chunks.front().start.position;
  const std::uint64_t span = chain.records.back().end() - from;
  std::uint64_t next = from + span / threads;
  for (std::uint32_t i = 0; i < unique;) {
    if (reader.position() >= next && i > chunks.back().first) {
      std::optional<Place> place = placeOf(chain.records, reader.position());
      if (!place) return false;
      Chunk& done = chunks.back();
      done.count = i - done.first;
      workers.run(storage, chain, done, into);
      Chunk following;
      following.first = i;
      following.start = *place;
      chunks.push_back(std::move(following));
      if (chunks.size() == threads) break;
      next = from + span * chunks.size() / threads;
    }
    if (std::uint32_t passed = reader.skipWholeStrings(unique - i, next)) {
      i += passed;
    } else if (reader.skipString()) {
      ++i;
    } else {
      return false;
    }
  }
  enter(reader, chain.records, chunks.back().start);
  return true;
}

// Whether each chunk was read whole and ends where the next begins.
bool chunksJoin(const std::deque<Chunk>& chunks, const Chain& chain) {
  for (std::size_t j = 0; j < chunks.size(); ++j) {
    if (!chunks[j].whole) return false;
    if (j + 1 == chunks.size()) break;
    std::optional<Place> end = placeOf(chain.records, chunks[j].end);
    if (!end || end->position != chunks[j + 1].start.position) return false;
  }
  return true;
}

// The read in chunks; nothing (the reader back where it was, the table untouched) when
// the strings are to be read on one thread.
std::optional<SharedStringsRead> readInChunks(XlsStorage& storage, ContinuedStringReader& reader,
                                              std::uint32_t unique, const SharedStringThreads& plan,
                                              SharedStringTable& strings) {
  const RecordHeader header = reader.header();
  const std::uint64_t bodyStart = reader.bodyStart();
  const std::uint64_t position = reader.position();
  auto restore = [&] { reader.enterAt(header, bodyStart, position); };

  // The rest of the stream bounds the table's size: small files are not even mapped.
  if (storage.size() - std::min(storage.size(), position) < plan.minimumBytes) return std::nullopt;
  Chain chain;
  bool mapped = mapChain(storage, reader, chain);
  restore();
  if (!mapped || chain.records.back().end() - position < plan.minimumBytes) return std::nullopt;
  std::optional<Place> first = placeOf(chain.records, position);
  if (!first) return std::nullopt;
  // Every string takes at least 3 bytes: more announced than that, and the sequential
  // read stops early.
  std::uint64_t bytes = 0;
  for (const Extent& record : chain.records) bytes += record.length;
  if (unique > bytes / kStringHeadSize) return std::nullopt;

  std::uint32_t base = 0;
  try {
    base = strings.extend(unique);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const Filling into{strings, base};
  std::deque<Chunk> chunks(1);
  chunks.front().start = *first;
  chunksFromIndex(chain, unique, plan.threads, chunks);
  bool fromIndex = chunks.size() > 1;
  bool measured = true;
  Workers workers;
  if (fromIndex) {
    for (std::size_t j = 0; j + 1 < chunks.size(); ++j) {
      chunks[j].count = chunks[j + 1].first - chunks[j].first;
      Chunk& chunk = chunks[j];
      workers.run(storage, chain, chunk, into);
    }
    enter(reader, chain.records, chunks.back().start);
  } else {
    enter(reader, chain.records, *first);
    measured = measureChunks(storage, reader, chain, unique, plan.threads, into, workers, chunks);
  }
  Chunk& last = chunks.back();
  if (measured && chunks.size() > 1) {
    last.count = unique - last.first;
    decodeChunk(reader, last, into);
  }
  workers.join();
  if (!measured || chunks.size() < 2 || !chunksJoin(chunks, chain)) {
    strings.truncate(into.base);
    restore();
    return std::nullopt;
  }
  for (Chunk& chunk : chunks) {
    strings.keepTextsOf(std::move(chunk.texts));
    for (auto& [position, runs] : chunk.runs) strings.setRuns(position, std::move(runs));
  }
  reader.skipToRecordEnd();
  return SharedStringsRead{static_cast<unsigned>(chunks.size()), fromIndex};
}

}  // namespace

SharedStringThreads sharedStringThreads(unsigned asked) {
  if (asked != 0) return SharedStringThreads{std::min(asked, kMostChunks), 0};
  return SharedStringThreads{std::min(kThreadsByDefault, std::max(1u, std::thread::hardware_concurrency())),
                             kThreadsFromBytes};
}

SharedStringsRead readSharedStrings(XlsStorage& storage, ContinuedStringReader& reader, std::uint32_t unique,
                                    const SharedStringThreads& plan, SharedStringTable& strings) {
  if (plan.threads >= 2 && unique >= 2) {
    if (std::optional<SharedStringsRead> read = readInChunks(storage, reader, unique, plan, strings)) return *read;
  }
  std::string text;
  std::vector<TextRun> runs;
  for (std::uint32_t i = 0; i < unique; ++i) {
    if (!reader.readStringInto(text, &runs)) return {};  // the stream is at the record that broke the chain
    std::uint32_t position = strings.append(text);
    if (!runs.empty()) strings.setRuns(position, std::move(runs));
  }
  reader.skipToRecordEnd();
  return {};
}

}  // namespace qvorn::biff
