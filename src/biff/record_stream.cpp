#include "biff/record_stream.h"

#include "platform/automation/hresult.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

std::uint16_t maxRecordSizeFor(int fileFormat) {
  return fileFormat >= xlExcel97 ? kMaxRecordSizeBiff8 : kMaxRecordSizeBiff5;
}

bool isBofRecord(std::uint16_t id) { return id == 0x0009 || id == 0x0209 || id == 0x0409 || id == 0x0809; }

RecordStream::RecordStream(XlsStorage& storage, std::uint16_t maxRecordSize)
    : storage_(storage), maxRecordSize_(maxRecordSize) {
  history_[0] = storage_.Tell();
}

bool RecordStream::readHeaderSlow(std::size_t got) {
  // Leave the stream where it was, so the header can be looked at again or unread.
  if (got > 0) storage_.Seek(-static_cast<std::int64_t>(got), 1);
  header_ = RecordHeader{};
  return false;
}

void RecordStream::skipBody() {
  storage_.Seek(header_.length, 1);
  bodyRead_ = 0;
  bodyConsumed_ = header_.length;
}

bool RecordStream::readRecord() {
  if (!readHeader()) return false;
  readBody();
  return true;
}

void RecordStream::unreadHeader() { storage_.Seek(-static_cast<std::int64_t>(kRecordHeaderSize), 1); }

void RecordStream::unreadRecord() {
  storage_.Seek(-static_cast<std::int64_t>(kRecordHeaderSize + bodyConsumed_), 1);
}

std::optional<RecordStream::LookBack> RecordStream::lookBack(std::span<std::uint8_t> bodyOut) {
  if (historyKnown_ < 2) return std::nullopt;
  std::uint64_t current = storage_.Tell();
  std::optional<LookBack> result;
  std::uint8_t bytes[kRecordHeaderSize];
  if (storage_.Seek(static_cast<std::int64_t>(history_[1]), 0) == history_[1] &&
      storage_.ReadHeader(bytes) == kRecordHeaderSize) {
    LookBack found;
    found.header.id = cfb::load16(bytes);
    found.header.length = cfb::load16(bytes + 2);
    std::size_t wanted = std::min<std::size_t>(found.header.length, bodyOut.size());
    if (wanted > 0) found.bodyBytes = storage_.Read(bodyOut.data(), wanted);
    result = found;
  }
  storage_.Seek(static_cast<std::int64_t>(current), 0);
  return result;
}

void RecordStream::writeRecord(std::uint16_t id, std::span<const std::uint8_t> body) {
  if (body.size() > maxRecordSize_) {
    throw AutomationError(E_INVALIDARG, "A record body is longer than the largest record");
  }
  storage_.WriteHeader(id, static_cast<std::uint16_t>(body.size()));
  if (!body.empty()) storage_.Write(body.data(), body.size());
}

void RecordStream::writeRecord16(std::uint16_t id, std::uint16_t value) {
  std::uint8_t body[2];
  cfb::store16(body, value);
  writeRecord(id, body);
}

std::uint64_t RecordStream::openForPatching(std::uint16_t id) {
  storage_.WriteHeader(id, 0);
  return storage_.Tell() - 2;
}

void RecordStream::patchLength(std::uint64_t lengthField, std::uint16_t length) {
  std::uint8_t bytes[2];
  cfb::store16(bytes, length);
  storage_.Seek(static_cast<std::int64_t>(lengthField), 0);
  storage_.Write(bytes, sizeof bytes);
  storage_.Seek(0, 2);
}

}  // namespace qvorn::biff
