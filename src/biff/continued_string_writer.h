#pragma once

// ContinuedStringWriter: writes one record whose body may exceed MaxRecordSize (the
// SST), continuing it in CONTINUE records. It keeps a budget, the body bytes still free
// in the current record, and patches each record's length when the record is full.
//
// Splitting rules: a string's 3-byte head (character count, flags) starts a new
// CONTINUE record when 3 bytes or fewer are free; characters fill the current record
// and go on in the next one behind a flags byte giving their width; a 16-bit character
// is never split, so an odd free byte is left unused. A rich string's head (with its
// run count, 5 bytes) is never split either; its runs follow the characters, 4 bytes
// each, a run never split, continued without a flags byte.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <vector>

#include "biff/record_stream.h"
#include "model/shared_string_table.h"

namespace qvorn::biff {

class ContinuedStringWriter {
 public:
  // Opens the first record (id, length to be patched). The stream's MaxRecordSize must
  // be at least 4 (AutomationError E_INVALIDARG otherwise).
  ContinuedStringWriter(RecordStream& out, std::uint16_t id);

  // The first record's fixed fields, written before any string. Refused with
  // AutomationError (E_INVALIDARG) when they do not fit in one record.
  void writeFixed(std::span<const std::uint8_t> bytes);

  // One string of system ANSI text. Text made only of ASCII characters is written with
  // 8-bit characters; any other text with 16-bit characters, because readers take 8-bit
  // characters as the first 256 Unicode characters, which other ANSI bytes are not.
  // A string is cut after 65535 UTF-16 characters, all its count field holds (and
  // before a surrogate pair that would be split there).
  // With `runs`, the string is written rich, with those of them that start within it or
  // at its end.
  void writeString(std::string_view text, const std::vector<TextRun>* runs = nullptr);

  // Patches the last record's length; the stream is left at its end.
  void finish();

  std::uint16_t budget() const { return budget_; }

 private:
  void put(const void* bytes, std::size_t count);
  void putByte(std::uint8_t value) { put(&value, 1); }
  void startContinuation();
  void writeCharacters(std::string_view text, const std::u16string& wide, bool narrow, std::size_t characters);

  RecordStream& out_;
  std::uint16_t maxRecordSize_;
  std::uint16_t budget_;
  std::uint64_t lengthField_;
};

}  // namespace qvorn::biff
