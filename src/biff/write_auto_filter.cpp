// AutoFilter records of a sheet that has drop-down buttons: FILTERMODE while rows are
// filtered, AUTOFILTERINFO, and an AUTOFILTER for each filtered column.

#include <algorithm>

#include "biff/writer_context.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {

namespace {

using Criterion = model::CFilterCriterion;

constexpr std::uint16_t kFilterMode = 0x009B;
constexpr std::uint16_t kAutoFilterInfo = 0x009D;
constexpr std::uint16_t kAutoFilter = 0x009E;
constexpr std::size_t kMaxText = 255;  // a comparison counts its text in one byte

std::u16string textOf(const Criterion& c) {
  std::u16string units = text::ansiToUtf16(c.text);
  if (units.size() > kMaxText) units.resize(kMaxText);
  return units;
}

// AFDOPER: the value type, the comparison and eight bytes of value.
void writeComparison(RecordBody& b, const Criterion& c) {
  switch (c.kind) {
    case Criterion::Kind::Number: b.u8(0x04).u8(c.comparison).f64(c.number); return;
    case Criterion::Kind::Text:
      b.u8(0x06).u8(c.comparison).u32(0).u8(static_cast<std::uint8_t>(textOf(c).size())).u8(1).u8(0).u8(0);
      return;
    case Criterion::Kind::Boolean:
    case Criterion::Kind::Error:
      b.u8(0x08).u8(c.comparison).u8(static_cast<std::uint8_t>(c.number));
      b.u8(c.kind == Criterion::Kind::Error ? 1 : 0).u16(0).u32(0);
      return;
    case Criterion::Kind::Blanks: b.u8(0x0C).u8(0).u32(0).u32(0); return;
    case Criterion::Kind::NonBlanks: b.u8(0x0E).u8(0).u32(0).u32(0); return;
    case Criterion::Kind::None: b.u8(0).u8(0).u32(0).u32(0); return;
  }
}

bool isSimple(const Criterion& c) {
  return c.comparison == Criterion::kEqual && (c.kind == Criterion::Kind::Text || c.kind == Criterion::Kind::Number);
}

void writeColumn(WriterContext& c, const model::CFilterColumn& column) {
  std::uint16_t flags = column.joinWithOr ? 1 : 0;
  if (isSimple(column.first)) flags |= 0x0004;
  if (isSimple(column.second)) flags |= 0x0008;
  if (column.topN) {
    flags |= 0x0010;
    if (column.top) flags |= 0x0020;
    if (column.percent) flags |= 0x0040;
    flags |= static_cast<std::uint16_t>(std::min<std::uint16_t>(column.count, 0x1FF) << 7);
  }
  RecordBody& b = c.body();
  b.u16(column.column).u16(flags);
  writeComparison(b, column.first);
  writeComparison(b, column.second);
  for (const Criterion* criterion : {&column.first, &column.second}) {
    if (criterion->kind != Criterion::Kind::Text) continue;
    b.u8(1);
    for (char16_t unit : textOf(*criterion)) b.u16(unit);
  }
  c.write(kAutoFilter);
}

}  // namespace

void writeAutoFilter(WriterContext& c) {
  const model::CAutoFilter& filter = c.sheet().AutoFilter;
  if (!filter.present) return;
  if (filter.filtering) {
    c.body();
    c.write(kFilterMode);
  }
  c.write16(kAutoFilterInfo, filter.buttons);
  for (const model::CFilterColumn& column : filter.columns) writeColumn(c, column);
}

}  // namespace qvorn::biff
