#pragma once

// The workbook's distinct cell texts in insertion order, with the total number of text
// uses. A string cell holds a position in this table, never its text. Texts are byte
// strings in the ANSI code page, compared byte for byte.
//
// The texts are cut from an arena of large chunks that never move, so a table of a
// million texts is never copied as it grows; an open-addressing index over their hashes
// makes find-or-add O(1) expected while keeping the first-match rule (a text appended
// twice is found at its first position). The index is brought up to date only when a
// lookup needs it, so a reader appending a file's whole table of a million texts pays
// for no hashing it may never use.
//
// A rich text keeps its formatting runs beside its entry; plain entries cost nothing more.
// find-or-add never answers a rich entry: a plain text is a text of its own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/cell_arena.h"

namespace qvorn {

// A formatting run of a rich text: from UTF-16 position `start` of the text on, until the
// next run, the characters take font `font` (a position in the workbook's fonts).
struct TextRun {
  std::uint16_t start = 0;
  std::uint16_t font = 0;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

class SharedStringTable {
 public:
  static constexpr std::uint16_t kDefaultRecordBudget = 8224;

  SharedStringTable() = default;
  SharedStringTable(const SharedStringTable& other) { *this = other; }
  SharedStringTable& operator=(const SharedStringTable& other);

  // Counts one more use, and answers the position of the first entry equal to `text`,
  // appending it when there is none.
  std::uint32_t findOrAdd(std::string_view text);
  // Appends without looking for an equal entry (the reader, for the file's own table);
  // answers the new position.
  std::uint32_t append(std::string_view text);

  // Filling the table on several threads (the reader's shared strings): `extend` adds
  // `count` entries, whose texts are then set with `setText`, which threads may call at
  // once for different entries. The texts must be stored (`storeText`) in tables that
  // this one keeps from then on (`keepTextsOf`). `truncate` drops the entries from
  // `size` on, as when the filling is given up. Answers the first new position.
  std::uint32_t extend(std::uint32_t count);
  void setText(std::uint32_t position, std::string_view text) {
    spans_[position] = Span(text.data(), static_cast<std::uint32_t>(text.size()));
  }
  void truncate(std::uint32_t size);
  // A copy of `text` in this table's memory, with no entry for it.
  std::string_view storeText(std::string_view text);
  void keepTextsOf(std::unique_ptr<SharedStringTable> part);

  // The text at `position`; the empty text outside the table. The view lasts until the
  // next change of the table.
  std::string_view textAt(std::int64_t position) const;
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(spans_.size()); }

  std::int32_t totalCount() const noexcept { return totalCount_; }
  void setTotalCount(std::int32_t count) noexcept { totalCount_ = count; }
  std::uint16_t recordBudget() const noexcept { return recordBudget_; }
  void setRecordBudget(std::uint16_t budget) noexcept { recordBudget_ = budget; }

  // Gives the text at `position` its runs (none: it stays plain); positions are given runs
  // in ascending order. runsAt answers null for a plain text.
  void setRuns(std::uint32_t position, std::vector<TextRun> runs);
  const std::vector<TextRun>* runsAt(std::uint32_t position) const;
  bool hasRichText() const noexcept { return !runs_.empty(); }

  // No entries, total count 0, record budget 8224.
  void clear();

  // Changes only when a position may come to hold another text than before (the table
  // cleared, cut or assigned; never by appending), and is never the same for two tables
  // of a process: a copy of the texts made by position stays true while it is unchanged.
  std::uint64_t contentStamp() const noexcept { return stamp_; }
  // Room for `entries` more entries.
  void reserve(std::size_t entries);

 private:
  struct Span {
    // Left unset, so that entries made by extend cost no writes before they are set.
    Span() {}  // NOLINT: no member is initialised on purpose
    Span(const char* d, std::uint32_t n, std::uint32_t h = 0) : data(d), length(n), hash(h) {}
    const char* data;
    std::uint32_t length;
    std::uint32_t hash;  // set when the entry is indexed
  };

  static std::uint32_t hashOf(std::string_view text) noexcept;
  static std::string_view view(const Span& s) noexcept { return {s.data, s.length}; }
  // The slot holding the entry equal to `text`, or the empty slot where it would go.
  std::size_t probe(std::string_view text, std::uint32_t hash) const noexcept;
  // Indexes every entry appended since the last lookup, growing the index first when
  // it would be more than half full.
  void catchUpIndex();
  void indexEntry(std::uint32_t position);

  model::CellArena text_;
  std::vector<std::unique_ptr<SharedStringTable>> kept_;  // tables holding texts of this one
  std::vector<Span> spans_;
  std::vector<std::uint32_t> index_;  // entry position + 1; 0 is an empty slot
  std::vector<std::pair<std::uint32_t, std::vector<TextRun>>> runs_;  // by position, ascending
  std::uint32_t indexed_ = 0;          // entries [0, indexed_) are in the index
  std::int32_t totalCount_ = 0;
  std::uint16_t recordBudget_ = kDefaultRecordBudget;
  std::uint64_t stamp_ = newStamp();

  static std::uint64_t newStamp() noexcept;
};

}  // namespace qvorn
