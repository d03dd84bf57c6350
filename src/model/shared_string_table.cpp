#include "model/shared_string_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace qvorn {

std::uint64_t SharedStringTable::newStamp() noexcept {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

SharedStringTable& SharedStringTable::operator=(const SharedStringTable& other) {
  if (this == &other) return *this;
  clear();
  reserve(other.size());
  for (const Span& s : other.spans_) append(view(s));
  runs_ = other.runs_;
  totalCount_ = other.totalCount_;
  recordBudget_ = other.recordBudget_;
  return *this;
}

std::uint32_t SharedStringTable::hashOf(std::string_view text) noexcept {
  // FNV-1a: cheap, and good enough for an index that compares the text itself.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::size_t SharedStringTable::probe(std::string_view text, std::uint32_t hash) const noexcept {
  std::size_t mask = index_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    std::uint32_t entry = index_[slot];
    if (entry == 0) return slot;
    const Span& s = spans_[entry - 1];
    if (s.hash == hash && view(s) == text) return slot;
  }
}

void SharedStringTable::indexEntry(std::uint32_t position) {
  if (!runs_.empty() && runsAt(position) != nullptr) return;  // rich: never found by its text
  Span& entry = spans_[position];
  entry.hash = hashOf(view(entry));
  // Only the first of equal texts is indexed, so that lookups answer the first position.
  std::size_t slot = probe(view(entry), entry.hash);
  if (index_[slot] == 0) index_[slot] = position + 1;
}

void SharedStringTable::catchUpIndex() {
  std::size_t wanted = index_.empty() ? 64 : index_.size();
  while ((spans_.size() + 1) * 2 > wanted) wanted *= 2;
  if (wanted != index_.size()) {
    index_.assign(wanted, 0);
    indexed_ = 0;
  }
  for (; indexed_ < spans_.size(); ++indexed_) indexEntry(indexed_);
}

std::uint32_t SharedStringTable::findOrAdd(std::string_view text) {
  // The count comes from the file (SST) and may be anything: it wraps, as the record's does.
  totalCount_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(totalCount_) + 1u);
  catchUpIndex();
  std::uint32_t hash = hashOf(text);
  std::size_t slot = probe(text, hash);
  if (index_[slot] != 0) return index_[slot] - 1;
  std::uint32_t position = append(text);
  spans_[position].hash = hash;
  index_[slot] = position + 1;
  indexed_ = position + 1;
  return position;
}

std::uint32_t SharedStringTable::append(std::string_view text) {
  std::string_view stored = storeText(text);
  spans_.emplace_back(stored.data(), static_cast<std::uint32_t>(stored.size()));
  return static_cast<std::uint32_t>(spans_.size() - 1);
}

std::uint32_t SharedStringTable::extend(std::uint32_t count) {
  std::size_t first = spans_.size();
  spans_.resize(first + count);
  return static_cast<std::uint32_t>(first);
}

void SharedStringTable::truncate(std::uint32_t size) {
  if (size >= spans_.size()) return;
  stamp_ = newStamp();
  spans_.resize(size);
  std::erase_if(runs_, [size](const auto& entry) { return entry.first >= size; });
  if (indexed_ > size) {
    index_.clear();
    indexed_ = 0;
  }
}

std::string_view SharedStringTable::storeText(std::string_view text) {
  char* room = static_cast<char*>(text_.allocateUnaligned(text.size()));
  if (!text.empty()) std::memcpy(room, text.data(), text.size());
  return {room, text.size()};
}

void SharedStringTable::keepTextsOf(std::unique_ptr<SharedStringTable> part) {
  for (auto& kept : part->kept_) kept_.push_back(std::move(kept));
  part->kept_.clear();
  kept_.push_back(std::move(part));
}

std::string_view SharedStringTable::textAt(std::int64_t position) const {
  if (position < 0 || position >= static_cast<std::int64_t>(spans_.size())) return {};
  return view(spans_[static_cast<std::size_t>(position)]);
}

void SharedStringTable::setRuns(std::uint32_t position, std::vector<TextRun> runs) {
  if (position >= spans_.size() || (!runs_.empty() && runs_.back().first >= position)) return;
  if (runs.empty()) return;
  runs_.emplace_back(position, std::move(runs));
  // An entry indexed already must not be found by its text any more.
  if (position < indexed_) {
    index_.clear();
    indexed_ = 0;
  }
}

const std::vector<TextRun>* SharedStringTable::runsAt(std::uint32_t position) const {
  auto it = std::lower_bound(runs_.begin(), runs_.end(), position,
                             [](const auto& entry, std::uint32_t p) { return entry.first < p; });
  return it != runs_.end() && it->first == position ? &it->second : nullptr;
}

void SharedStringTable::clear() {
  stamp_ = newStamp();
  text_.release();
  runs_.clear();
  kept_.clear();
  spans_.clear();
  spans_.shrink_to_fit();
  index_.clear();
  index_.shrink_to_fit();
  indexed_ = 0;
  totalCount_ = 0;
  recordBudget_ = kDefaultRecordBudget;
}

void SharedStringTable::reserve(std::size_t entries) { spans_.reserve(spans_.size() + entries); }

}  // namespace qvorn
