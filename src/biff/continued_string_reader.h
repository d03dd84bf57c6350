#pragma once

// ContinuedStringReader: reads a record whose strings run on into CONTINUE records (the
// SST), straight from the stream rather than from the body buffer, counting the bytes
// taken from the current record's body.
//
// A string is a 16-bit character count and a flags byte (bit 0: 16-bit characters;
// bit 3: a 16-bit count of formatting runs follows; bit 2: a 32-bit length of extended
// data follows, after the run count), then the characters, then the runs (4 bytes
// each: the first character and the font) and the extended data, which is skipped. Where the characters run into a
// CONTINUE record, that record starts with a new flags byte whose bit 0 gives the
// width of the rest. The 3-byte head is never split: with fewer than 3 bytes left, the
// head starts in the next CONTINUE record.
//
// Characters are converted to the system ANSI code page: 16-bit ones as they are, 8-bit
// ones as the characters U+0000 to U+00FF that they stand for. The text ends at its
// first zero character.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "biff/record_stream.h"
#include "biff/xls_storage.h"
#include "model/shared_string_table.h"

namespace qvorn::biff {

class ContinuedStringReader {
 public:
  explicit ContinuedStringReader(XlsStorage& storage) : storage_(storage) {}

  // Reads the header of the record at the stream's position and enters its body.
  // False when fewer than 4 bytes are left.
  bool enterRecord();
  const RecordHeader& header() const { return header_; }
  // Bytes of the current record's body not yet taken.
  std::uint32_t remaining() const { return header_.length - taken_; }
  // Where the current record's body starts, and the stream position reached in it.
  std::uint64_t bodyStart() const { return bodyStart_; }
  std::uint64_t position() const { return bodyStart_ + taken_; }
  // Goes on reading inside a record already known (its header, where its body starts),
  // from `position` in its body: another reader's state taken over, or a string found
  // by other means.
  void enterAt(const RecordHeader& header, std::uint64_t bodyStart, std::uint64_t position);

  // Reads count bytes of fixed fields, running on into CONTINUE records (with no flags
  // byte) where the current record ends. False when that fails (below).
  bool read(void* out, std::size_t count);

  // The next string, or nothing when it needs a continuation that is not there: the
  // next record is not CONTINUE (the stream is then left at that record's header, for
  // the main loop to handle) or the stream ends. A flags byte with bits other than
  // 0, 2 and 3 gives the empty text and nothing more is read for that string.
  std::optional<std::string> readString();
  // The same into `out`, whose room is reused from string to string; false where
  // readString answers nothing. With `runs`, a rich string's runs go there (emptied
  // first); without, they are passed over.
  bool readStringInto(std::string& out, std::vector<TextRun>* runs = nullptr);
  // Passes over the next string as readString reads it, without its characters: the
  // reader ends where readString would. False where readString answers nothing (a body
  // that runs past the end of the stream may go unnoticed here).
  bool skipString();
  // Passes over up to `count` strings, as skipString does, while each lies whole in the
  // rest of the current record and the position is below `until`; answers how many.
  // Stops before a string that runs on into the next record, and where the record's
  // rest is not in the read buffer, for skipString to take over.
  std::uint32_t skipWholeStrings(std::uint32_t count, std::uint64_t until);

  // Moves to the end of the current record's body, where the next record's header
  // starts; bytes a record holds after its last string are passed over this way.
  void skipToRecordEnd();

 private:
  struct StringHead {
    std::uint32_t characters = 0;
    std::uint32_t runs = 0;
    std::uint32_t extended = 0;
    std::uint8_t flags = 0;
    bool known = true;  // no flag bits but 0, 2 and 3: the rest of the string is read
  };
  // The head of the next string, with its run count and extended-data length.
  bool readHead(StringHead& head);
  // Enters the next record, which must be CONTINUE.
  bool moveOn();
  // Moves on until the current record has at least `needed` bytes left.
  bool moveOnUntil(std::uint32_t needed);
  bool skip(std::uint64_t count);
  bool take(void* out, std::size_t count);
  // The next count bytes of the current record, from the read buffer or copied; null
  // when the stream ends first.
  const std::uint8_t* borrow(std::size_t count);
  // One piece of a string's characters, onto `out` while they are ASCII, else onto
  // wide_; `zero` is set when the piece holds a zero character.
  void appendNarrowPiece(const std::uint8_t* bytes, std::uint32_t count, std::string& out, bool& zero);
  void appendWidePiece(const std::uint8_t* bytes, std::uint32_t count, std::string& out, bool& zero);

  XlsStorage& storage_;
  RecordHeader header_;
  std::uint32_t taken_ = 0;
  std::uint64_t bodyStart_ = 0;
  std::vector<std::uint8_t> raw_;  // the characters of one piece, where they are not in the read buffer
  std::u16string wide_;            // a string's characters from its first non-ASCII one
};

}  // namespace qvorn::biff
