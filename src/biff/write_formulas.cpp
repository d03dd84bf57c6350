// FORMULA: cell fields, the cached result, the option flags, the calculation chain
// field (left to the reader to rebuild) and the tokens; then the group record the plan
// puts after this cell, then STRING for a text result, in that order.

#include <cstring>

#include "biff/continued_string_writer.h"
#include "biff/formula_records.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;
constexpr std::size_t kMaxBody = 8224;

bool ascii(std::u16string_view text) {
  for (char16_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// STRING: the count, the width flag and the characters; a text too long for one record
// goes on in CONTINUE records.
void writeStringResult(CellRecordWriter& out, RecordStream& stream, const std::string& text) {
  std::u16string wide = text::ansiToUtf16(text);
  bool narrow = ascii(wide);
  std::size_t length = 3 + wide.size() * (narrow ? 1 : 2);
  if (length > kMaxBody) {
    out.flush();
    ContinuedStringWriter writer(stream, kString);
    writer.writeString(text);
    writer.finish();
    return;
  }
  std::uint8_t* at = out.record(kString, length);
  cfb::store16(at, static_cast<std::uint16_t>(wide.size()));
  at[2] = narrow ? 0 : 1;
  at += 3;
  for (char16_t c : wide) {
    if (narrow) {
      *at++ = static_cast<std::uint8_t>(c);
    } else {
      cfb::store16(at, c);
      at += 2;
    }
  }
}

}  // namespace

void writeFormulaCell(CellRecordWriter& out, RecordStream& stream, const model::CellView& cell,
                      const SheetFormulaPlan& plan, const PlannedFormula& formula,
                      const SharedStringTable& strings) {
  CachedResult result = cachedResult(cell, strings);
  std::span<const std::uint8_t> tokens = plan.tokens(formula);
  std::uint8_t* at = out.start(kFormula, 16 + tokens.size(), cell);
  std::memcpy(at, result.bytes, 8);
  cfb::store16(at + 8, formula.flags);
  cfb::store32(at + 10, 0);
  cfb::store16(at + 14, formula.expression);
  if (!tokens.empty()) std::memcpy(at + 16, tokens.data(), tokens.size());
  if (const FollowerRecord* follower = plan.follower(cell.row(), cell.col())) {
    std::uint8_t* body = out.record(follower->id, follower->body.size());
    if (!follower->body.empty()) std::memcpy(body, follower->body.data(), follower->body.size());
  }
  if (result.text) writeStringResult(out, stream, *result.text);
}

}  // namespace qvorn::biff
