// AutoFilter records: FILTERMODE, AUTOFILTERINFO with the count of drop-down buttons, and
// one AUTOFILTER per filtered column with its two comparisons (AFDOPER) and their texts.

#include "biff/cell_records.h"
#include "biff/reader_context.h"
#include "biff/record_text.h"

namespace qvorn::biff {

namespace {

using Criterion = model::CFilterCriterion;

constexpr std::size_t kDoperSize = 10;
// The value types of a comparison.
constexpr std::uint8_t kRk = 0x02, kNumber = 0x04, kText = 0x06, kBoolOrError = 0x08;
constexpr std::uint8_t kBlanks = 0x0C, kNonBlanks = 0x0E;

// One comparison at `at`; a text's length goes to `textLength`, its characters follow the
// two comparisons.
Criterion criterionAt(const BodyReader& body, std::size_t at, std::size_t& textLength) {
  Criterion c;
  textLength = 0;
  std::uint8_t type = body.u8(at);
  // Only a value is compared; blanks and non-blanks are matched.
  if (type == kRk || type == kNumber || type == kText || type == kBoolOrError) c.comparison = body.u8(at + 1);
  switch (type) {
    case kRk:
      c.kind = Criterion::Kind::Number;
      c.number = decodeRk(body.u32(at + 2));
      break;
    case kNumber:
      c.kind = Criterion::Kind::Number;
      c.number = body.f64(at + 2);
      break;
    case kText:
      c.kind = Criterion::Kind::Text;
      textLength = body.u8(at + 6);
      break;
    case kBoolOrError:
      c.kind = body.u8(at + 3) != 0 ? Criterion::Kind::Error : Criterion::Kind::Boolean;
      c.number = body.u8(at + 2);
      break;
    case kBlanks: c.kind = Criterion::Kind::Blanks; break;
    case kNonBlanks: c.kind = Criterion::Kind::NonBlanks; break;
    default: break;
  }
  return c;
}

model::CAutoFilter* autoFilter(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  return c.inSheet && sheet != nullptr ? &sheet->AutoFilter : nullptr;
}

void onFilterMode(ReaderContext& c) {
  if (model::CAutoFilter* filter = autoFilter(c)) filter->filtering = true;
}

void onAutoFilterInfo(ReaderContext& c) {
  if (model::CAutoFilter* filter = autoFilter(c)) {
    filter->present = true;
    filter->buttons = c.body().u16(0);
  }
}

// AUTOFILTER: the column, the flags (join, simple, top N with its count) and two
// comparisons; the texts of text comparisons follow, the first's before the second's.
void onAutoFilter(ReaderContext& c) {
  model::CAutoFilter* filter = autoFilter(c);
  BodyReader body = c.body();
  if (!filter || !body.has(0, 4 + 2 * kDoperSize)) return;
  // One per column at the most: a sheet has 256.
  if (filter->columns.size() >= 256) return;
  model::CFilterColumn column;
  column.column = body.u16(0);
  std::uint16_t flags = body.u16(2);
  column.joinWithOr = (flags & 0x0003) == 1;
  column.topN = (flags & 0x0010) != 0;
  if (column.topN) {
    column.top = (flags & 0x0020) != 0;
    column.percent = (flags & 0x0040) != 0;
    column.count = static_cast<std::uint16_t>(flags >> 7);
  }
  std::size_t firstLength = 0, secondLength = 0;
  column.first = criterionAt(body, 4, firstLength);
  column.second = criterionAt(body, 4 + kDoperSize, secondLength);
  std::size_t at = 4 + 2 * kDoperSize;
  for (auto [criterion, length] : {std::pair{&column.first, firstLength}, std::pair{&column.second, secondLength}}) {
    if (criterion->kind != Criterion::Kind::Text) continue;
    if (c.biff8()) {
      bool wide = (body.u8(at) & 1) != 0;
      criterion->text = unicodeText(body, at, length);
      at += 1 + length * (wide ? 2 : 1);
    } else {
      criterion->text = byteText(body, at, length, c.codePage);
      at += length;
    }
  }
  filter->columns.push_back(std::move(column));
}

}  // namespace

void addAutoFilterHandlers(HandlerTable& table) {
  table[0x009B] = onFilterMode;
  table[0x009D] = onAutoFilterInfo;
  table[0x009E] = onAutoFilter;
}

}  // namespace qvorn::biff
