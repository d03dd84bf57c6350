#pragma once

// RecordStream: the BIFF record layer over an XlsStorage. A record is a 4-byte header
// (16-bit id, 16-bit body length, little-endian) and its body; bodies longer than
// MaxRecordSize are never read into the body buffer but skipped.
//
// Reading: read a header, then read or skip its body; handlers may read ahead through
// the same buffers and un-read a header (or a whole record) so that the main loop
// handles it. The position history keeps where the last five records started, newest
// first, so that a handler can look back at the record before the current one.
//
// Writing: whole records, records of one 16-bit value, and records opened with length
// 0 whose length is patched once their body is written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "biff/xls_storage.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

inline constexpr std::size_t kRecordHeaderSize = 4;
inline constexpr std::uint16_t kContinueRecord = 0x003C;
inline constexpr std::uint16_t kEofRecord = 0x000A;
inline constexpr std::uint16_t kCodePageRecord = 0x0042;
inline constexpr std::uint16_t kMaxRecordSizeBiff8 = 8224;
inline constexpr std::uint16_t kMaxRecordSizeBiff5 = 2080;

// 8224 for xlExcel97 and above, 2080 for every earlier format.
std::uint16_t maxRecordSizeFor(int fileFormat);
// The BOF ids of BIFF2, BIFF3, BIFF4 and BIFF5 to BIFF8.
bool isBofRecord(std::uint16_t id);

struct RecordHeader {
  std::uint16_t id = 0;
  std::uint16_t length = 0;
};

class RecordStream {
 public:
  static constexpr std::size_t kHistorySize = 5;

  // The history starts with the storage's current position as the first record's start.
  RecordStream(XlsStorage& storage, std::uint16_t maxRecordSize);

  XlsStorage& storage() { return storage_; }
  std::uint16_t maxRecordSize() const { return maxRecordSize_; }

  // --- Reading

  // Reads the next header; false when fewer than 4 bytes are left (the stream's end).
  bool readHeader() {
    std::uint8_t bytes[kRecordHeaderSize];
    bodyRead_ = 0;
    bodyConsumed_ = 0;
    std::size_t got = storage_.ReadHeader(bytes);
    if (got < kRecordHeaderSize) return readHeaderSlow(got);
    header_.id = cfb::load16(bytes);
    header_.length = cfb::load16(bytes + 2);
    return true;
  }
  const RecordHeader& header() const { return header_; }
  bool bodyFits() const { return header_.length <= maxRecordSize_; }
  // Reads the body into the body buffer and answers the bytes read, fewer than the
  // length when the stream is truncated. A body longer than MaxRecordSize is skipped
  // instead and nothing is read.
  std::size_t readBody() {
    if (!bodyFits()) {
      skipBody();
      return 0;
    }
    if (body_.size() < maxRecordSize_) body_.resize(maxRecordSize_);
    bodyRead_ = storage_.Read(body_.data(), header_.length);
    bodyData_ = body_.data();
    bodyConsumed_ = bodyRead_;
    return bodyRead_;
  }
  // readBody for a record whose handler reads nothing more from the stream while it
  // looks at the body: the body may then be left where it lies in the stream's buffer
  // instead of being copied.
  std::size_t readBodyInPlace() {
    if (bodyFits()) {
      if (const std::uint8_t* bytes = storage_.Borrow(header_.length)) {
        bodyData_ = bytes;
        bodyRead_ = bodyConsumed_ = header_.length;
        return bodyRead_;
      }
    }
    return readBody();
  }
  // Moves past the body without reading it.
  void skipBody();
  // The body bytes read for the current header.
  std::span<const std::uint8_t> body() const { return {bodyData_, bodyRead_}; }
  // Reading ahead: the next header and its body (or its skip); false at the end.
  bool readRecord();

  // Makes a record kept from elsewhere the current one, its body where it lies, for a
  // handler to be given again; the storage's position does not move.
  void replay(std::uint16_t id, std::span<const std::uint8_t> body) {
    header_ = RecordHeader{id, static_cast<std::uint16_t>(body.size())};
    bodyData_ = body.data();
    bodyRead_ = bodyConsumed_ = body.size();
  }

  // Seeks back over the last header read, so that it is read again.
  void unreadHeader();
  // Seeks back over the last header and what was consumed of its body.
  void unreadRecord();

  // Called once a record has been handled: the history moves down by one and entry 0
  // becomes the current position, where the next record starts.
  void advanceHistory() {
    for (std::size_t i = kHistorySize - 1; i > 0; --i) history_[i] = history_[i - 1];
    history_[0] = storage_.Tell();
    if (historyKnown_ < kHistorySize) ++historyKnown_;
  }
  std::uint64_t historyEntry(std::size_t index) const { return history_[index]; }

  struct LookBack {
    RecordHeader header;
    std::size_t bodyBytes = 0;  // bytes copied into the caller's buffer
  };
  // Reads the header (and as much of the body as bodyOut holds) of the record that
  // started at history entry 1, then returns to the current position. Nothing when
  // there is no earlier record (the start of the stream) or it cannot be read.
  std::optional<LookBack> lookBack(std::span<std::uint8_t> bodyOut = {});

  // --- Writing

  // A body longer than MaxRecordSize is refused with AutomationError (E_INVALIDARG):
  // it cannot be framed in one record, and a 16-bit length would silently cut it.
  void writeRecord(std::uint16_t id, std::span<const std::uint8_t> body);
  void writeRecord16(std::uint16_t id, std::uint16_t value);
  void writeBoolRecord(std::uint16_t id, bool value) { writeRecord16(id, value ? 1 : 0); }

  // Writes a header with length 0 and answers the position of its length field.
  std::uint64_t openForPatching(std::uint16_t id);
  // Writes the final length into that field and returns to the end of the stream.
  void patchLength(std::uint64_t lengthField, std::uint16_t length);

 private:
  bool readHeaderSlow(std::size_t got);  // the stream's end: fewer than 4 bytes read

  XlsStorage& storage_;
  std::uint16_t maxRecordSize_;
  RecordHeader header_;
  std::vector<std::uint8_t> body_;
  const std::uint8_t* bodyData_ = nullptr;  // body_, or the body in place in the stream's buffer
  std::size_t bodyRead_ = 0;
  std::uint64_t bodyConsumed_ = 0;  // bytes moved past after the header: read or skipped
  std::array<std::uint64_t, kHistorySize> history_{};
  std::size_t historyKnown_ = 1;  // how many entries are real record starts
};

}  // namespace qvorn::biff
