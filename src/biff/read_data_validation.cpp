// Data validation: DVAL, the group's settings and how many rules follow it, then each DV
// with its flags, four texts, two formulas and its ranges. A DV outside a DVAL group is
// passed over, as Excel does.

#include <optional>

#include "biff/reader_context.h"
#include "biff/record_text.h"

namespace qvorn::biff {

namespace {

constexpr std::uint16_t kDv = 0x01BE;

// A DV body read field by field; any field past the body's end fails the whole rule.
class DvFields {
 public:
  explicit DvFields(const BodyReader& body) : body_(body) {}

  bool ok() const { return ok_; }
  std::uint32_t u32() { return need(4) ? body_.u32(advance(4)) : 0; }
  std::uint16_t u16() { return need(2) ? body_.u16(advance(2)) : 0; }
  // XLUnicodeString: a 16-bit count, a flags byte, then the characters.
  std::string text() {
    std::size_t count = u16();
    if (!need(1)) return {};
    std::size_t width = (body_.u8(at_) & 1) ? 2 : 1;
    std::size_t flagsAt = at_;
    if (!need(1 + count * width)) return {};
    advance(1 + count * width);
    return unicodeText(body_, flagsAt, count);
  }
  // DVParsedFormula: the token count, two unused bytes, the tokens.
  std::vector<std::uint8_t> formula() {
    std::size_t size = u16();
    u16();
    if (!need(size)) return {};
    std::span<const std::uint8_t> bytes = body_.bytes(advance(size), size);
    return {bytes.begin(), bytes.end()};
  }

 private:
  bool need(std::size_t count) {
    ok_ = ok_ && body_.has(at_, count);
    return ok_;
  }
  std::size_t advance(std::size_t count) {
    std::size_t was = at_;
    at_ += count;
    return was;
  }

  const BodyReader& body_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

std::optional<model::CDataValidation> readRule(const BodyReader& body) {
  DvFields f(body);
  model::CDataValidation rule;
  rule.flags = f.u32();
  rule.promptTitle = f.text();
  rule.errorTitle = f.text();
  rule.prompt = f.text();
  rule.error = f.text();
  rule.formula1 = f.formula();
  rule.formula2 = f.formula();
  std::size_t count = f.u16();
  // Each range takes 8 bytes: the count cannot claim more than the body holds.
  for (std::size_t i = 0; i < count && f.ok(); ++i) {
    model::CValidationRange r;
    r.firstRow = f.u16();
    r.lastRow = f.u16();
    r.firstCol = f.u16();
    r.lastCol = f.u16();
    if (f.ok()) rule.ranges.push_back(r);
  }
  if (!f.ok() || rule.ranges.empty()) return std::nullopt;
  return rule;
}

void onDval(ReaderContext& c) {
  model::CWorksheet* sheet = c.inSheet ? c.sheet() : nullptr;
  BodyReader dval = c.body();
  std::uint32_t count = dval.u32(14);
  if (sheet != nullptr && c.biff8()) {
    model::CDataValidations& group = sheet->DataValidations;
    group.present = true;
    group.flags = dval.u16(0);
    group.boxLeft = dval.i32(2);
    group.boxTop = dval.i32(6);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!c.stream.readHeader()) return;
    if (c.stream.header().id != kDv) {
      c.stream.unreadHeader();
      return;
    }
    c.stream.readBody();
    if (sheet == nullptr || !c.biff8()) continue;
    // A rule that does not read whole is left out; the others stand.
    if (std::optional<model::CDataValidation> rule = readRule(c.body())) {
      sheet->DataValidations.rules.push_back(std::move(*rule));
    }
  }
}

}  // namespace

void addDataValidationHandlers(HandlerTable& table) { table[0x01B2] = onDval; }

}  // namespace qvorn::biff
