#include "control/shared_string_table.h"

namespace qvorn {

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

void SharedStringTable::growIndex() {
  std::size_t capacity = index_.empty() ? 64 : index_.size() * 2;
  index_.assign(capacity, 0);
  std::size_t mask = capacity - 1;
  for (std::uint32_t i = 0; i < spans_.size(); ++i) {
    std::size_t slot = spans_[i].hash & mask;
    bool duplicate = false;
    // Keep only the first of equal texts, so that lookups answer the first position.
    while (index_[slot] != 0) {
      const Span& other = spans_[index_[slot] - 1];
      if (other.hash == spans_[i].hash && view(other) == view(spans_[i])) {
        duplicate = true;
        break;
      }
      slot = (slot + 1) & mask;
    }
    if (!duplicate) index_[slot] = i + 1;
  }
}

std::uint32_t SharedStringTable::appendUnindexed(std::string_view text, std::uint32_t hash) {
  Span s{text_.size(), static_cast<std::uint32_t>(text.size()), hash};
  text_.append(text);
  spans_.push_back(s);
  return static_cast<std::uint32_t>(spans_.size() - 1);
}

std::uint32_t SharedStringTable::findOrAdd(std::string_view text) {
  ++totalCount_;
  if ((spans_.size() + 1) * 2 > index_.size()) growIndex();
  std::uint32_t hash = hashOf(text);
  std::size_t slot = probe(text, hash);
  if (index_[slot] != 0) return index_[slot] - 1;
  std::uint32_t position = appendUnindexed(text, hash);
  index_[slot] = position + 1;
  return position;
}

std::uint32_t SharedStringTable::append(std::string_view text) {
  if ((spans_.size() + 1) * 2 > index_.size()) growIndex();
  std::uint32_t hash = hashOf(text);
  std::size_t slot = probe(text, hash);
  std::uint32_t position = appendUnindexed(text, hash);
  if (index_[slot] == 0) index_[slot] = position + 1;
  return position;
}

std::string_view SharedStringTable::textAt(std::int64_t position) const {
  if (position < 0 || position >= static_cast<std::int64_t>(spans_.size())) return {};
  return view(spans_[static_cast<std::size_t>(position)]);
}

void SharedStringTable::clear() {
  text_.clear();
  text_.shrink_to_fit();
  spans_.clear();
  spans_.shrink_to_fit();
  index_.clear();
  index_.shrink_to_fit();
  totalCount_ = 0;
  recordBudget_ = kDefaultRecordBudget;
}

void SharedStringTable::reserve(std::size_t entries, std::size_t textBytes) {
  spans_.reserve(entries);
  text_.reserve(textBytes);
}

}  // namespace qvorn
