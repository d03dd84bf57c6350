#pragma once

// CellRecordWriter: a worksheet's cell records, built in a buffer of their own and handed
// to the storage in large pieces (a sheet holds most of a file's records, and they are
// mostly small).

#include <cstdint>
#include <vector>

#include "biff/field_values.h"
#include "biff/record_stream.h"
#include "model/cell_store.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

class CellRecordWriter {
 public:
  explicit CellRecordWriter(XlsStorage& storage) : storage_(storage), buffer_(kBufferSize) {}

  // A record of `length` body bytes; the caller fills them.
  std::uint8_t* record(std::uint16_t id, std::size_t length) {
    if (used_ + kRecordHeaderSize + length > buffer_.size()) flush();
    if (kRecordHeaderSize + length > buffer_.size()) buffer_.resize(kRecordHeaderSize + length);
    std::uint8_t* at = buffer_.data() + used_;
    used_ += kRecordHeaderSize + length;
    cfb::store16(at, id);
    cfb::store16(at + 2, static_cast<std::uint16_t>(length));
    return at + kRecordHeaderSize;
  }

  // Row, column and cell format of the record; the caller appends `rest` bytes.
  std::uint8_t* start(std::uint16_t id, std::size_t rest, const model::CellView& cell) {
    std::uint8_t* at = record(id, 6u + rest);
    cfb::store16(at, cell.row());
    cfb::store16(at + 2, cell.col());
    cfb::store16(at + 4, low16(cell.formatIndex()));
    return at + 6;
  }

  void flush() {
    if (used_ > 0) storage_.Write(buffer_.data(), used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  XlsStorage& storage_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

}  // namespace qvorn::biff
