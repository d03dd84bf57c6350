#pragma once

// Reading the shared strings (the SST and its CONTINUE records) of a large workbook on
// several threads. The strings are cut into a few chunks of consecutive strings; each
// chunk is decoded by a reader of its own into a table of its own, and the tables are
// joined in order. A chunk must begin where a sequential read reaches its first string.
// Two things give such places:
//
// - EXTSST, which follows the SST's last record: for every bucket of strings, the stream
//   position of the bucket's first string. The producer writes it, and it may be wrong,
//   stale or missing;
// - without a usable EXTSST, a pass over the strings that only measures them
//   (ContinuedStringReader::skipString); each chunk is handed to a thread as soon as the
//   pass has found where it ends, and the last chunk is decoded by the pass's thread.
//
// Between two strings the sequential reader's state is nothing but its place in the
// stream, so when every chunk but the last ends exactly where the next one begins (after
// its count of strings), the joined table is the one a sequential read gives, string for
// string. Otherwise, or when a chunk cannot be read to its end, the chunks are thrown
// away and the strings are read on one thread from the start.

#include <cstdint>

#include "biff/continued_string_reader.h"
#include "biff/xls_storage.h"
#include "model/shared_string_table.h"

namespace qvorn::biff {

struct SharedStringThreads {
  unsigned threads = 1;  // at most this many chunks; below 2, one thread
  // An SST (its records' bodies together) smaller than this is read on one thread:
  // starting threads costs more than they save there.
  std::uint64_t minimumBytes = 0;
};

// The plan for a read whose options ask for `asked` threads; 0 leaves it to the size of
// the table and the machine's processors.
SharedStringThreads sharedStringThreads(unsigned asked);

// How the strings were read.
struct SharedStringsRead {
  unsigned chunks = 1;      // the strings were decoded in this many chunks (1: one thread)
  bool fromIndex = false;   // the chunks began where EXTSST placed them
};

// Appends the SST's `unique` strings to `strings`, the reader inside the SST just after
// its two counts. The stream is left where the sequential read leaves it: after the
// last string's record, or at the record that broke the chain of CONTINUE records.
SharedStringsRead readSharedStrings(XlsStorage& storage, ContinuedStringReader& reader, std::uint32_t unique,
                                    const SharedStringThreads& plan, SharedStringTable& strings);

}  // namespace qvorn::biff
