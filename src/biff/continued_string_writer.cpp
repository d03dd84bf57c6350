#include "biff/continued_string_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/automation/hresult.h"
#include "platform/cfb/little_endian.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

constexpr std::size_t kMaxCharacters = 0xFFFF;

}  // namespace

ContinuedStringWriter::ContinuedStringWriter(RecordStream& out, std::uint16_t id)
    : out_(out), maxRecordSize_(out.maxRecordSize()), budget_(out.maxRecordSize()), lengthField_(0) {
  // A record must hold a string's head and one more byte, or no string could progress.
  if (maxRecordSize_ < 4) throw AutomationError(E_INVALIDARG, "Records too small to continue strings in");
  lengthField_ = out.openForPatching(id);
}

void ContinuedStringWriter::put(const void* bytes, std::size_t count) {
  out_.storage().Write(bytes, count);
  budget_ = static_cast<std::uint16_t>(budget_ - count);
}

void ContinuedStringWriter::writeFixed(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > budget_) throw AutomationError(E_INVALIDARG, "Fixed record fields longer than one record");
  put(bytes.data(), bytes.size());
}

void ContinuedStringWriter::startContinuation() {
  out_.patchLength(lengthField_, static_cast<std::uint16_t>(maxRecordSize_ - budget_));
  lengthField_ = out_.openForPatching(kContinueRecord);
  budget_ = maxRecordSize_;
}

void ContinuedStringWriter::writeString(std::string_view text, const std::vector<TextRun>* runs) {
  bool narrow = text::isAscii(text);
  std::u16string wide;
  std::size_t characters = 0;
  if (narrow) {
    characters = std::min(text.size(), kMaxCharacters);
  } else {
    wide = text::ansiToUtf16(text);
    characters = std::min(wide.size(), kMaxCharacters);
    if (characters < wide.size() && characters > 0 && wide[characters - 1] >= 0xD800 && wide[characters - 1] <= 0xDBFF) {
      --characters;
    }
  }
  std::vector<TextRun> kept;
  if (runs != nullptr) {
    for (const TextRun& run : *runs) {
      // A run may start at the text's end (the font of text typed after it).
      if (run.start <= characters && kept.size() < 0xFFFF) kept.push_back(run);
    }
  }
  constexpr std::uint8_t kRich = 0x08;
  std::uint8_t head[5];
  cfb::store16(head, static_cast<std::uint16_t>(characters));
  head[2] = static_cast<std::uint8_t>((narrow ? 0 : 1) | (kept.empty() ? 0 : kRich));
  cfb::store16(head + 3, static_cast<std::uint16_t>(kept.size()));
  std::size_t headSize = kept.empty() ? 3 : 5;
  if (budget_ <= headSize) startContinuation();
  put(head, headSize);
  writeCharacters(text, wide, narrow, characters);
  for (const TextRun& run : kept) {
    if (budget_ < 4) startContinuation();
    std::uint8_t bytes[4];
    cfb::store16(bytes, run.start);
    cfb::store16(bytes + 2, run.font);
    put(bytes, sizeof bytes);
  }
}

void ContinuedStringWriter::writeCharacters(std::string_view text, const std::u16string& wide, bool narrow,
                                            std::size_t characters) {
  std::size_t done = 0;
  if (narrow) {
    while (done < characters) {
      if (budget_ == 0) {
        startContinuation();
        putByte(0);
      }
      std::size_t count = std::min<std::size_t>(characters - done, budget_);
      put(text.data() + done, count);
      done += count;
    }
    return;
  }
  std::vector<std::uint8_t> bytes;
  while (done < characters) {
    if (budget_ < 2) {
      startContinuation();
      putByte(1);
    }
    std::size_t count = std::min<std::size_t>(characters - done, budget_ / 2);
    bytes.resize(2 * count);
    for (std::size_t i = 0; i < count; ++i) cfb::store16(bytes.data() + 2 * i, wide[done + i]);
    put(bytes.data(), bytes.size());
    done += count;
  }
}

void ContinuedStringWriter::finish() {
  out_.patchLength(lengthField_, static_cast<std::uint16_t>(maxRecordSize_ - budget_));
}

}  // namespace qvorn::biff
