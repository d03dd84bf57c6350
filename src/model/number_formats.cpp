#include "model/number_formats.h"

#include <optional>

#include "platform/automation/class_builder.h"
#include "platform/text/codepage.h"

namespace qvorn::model {

using namespace automation;

namespace {

// Positions 0 to 58 of the BIFF built-in number formats, Simplified Chinese forms. The
// currency sign is the full-width yen sign U+FFE5; 41 to 44 end with a space.
constexpr std::array<std::u16string_view, CNumberFormats::kBuiltInCount> kBuiltInFormats = {
    uR"nf(General)nf",  // 0
    uR"nf(0)nf",  // 1
    uR"nf(0.00)nf",  // 2
    uR"nf(#,##0)nf",  // 3
    uR"nf(#,##0.00)nf",  // 4
    uR"nf("￥"#,##0;"￥"\-#,##0)nf",  // 5
    uR"nf("￥"#,##0;[Red]"￥"\-#,##0)nf",  // 6
    uR"nf("￥"#,##0.00;"￥"\-#,##0.00)nf",  // 7
    uR"nf("￥"#,##0.00;[Red]"￥"\-#,##0.00)nf",  // 8
    uR"nf(0%)nf",  // 9
    uR"nf(0.00%)nf",  // 10
    uR"nf(0.00E+00)nf",  // 11
    uR"nf(#\ ?/?)nf",  // 12
    uR"nf(#\ ??/??)nf",  // 13
    uR"nf(yyyy-m-d)nf",  // 14
    uR"nf(d-mmm-yy)nf",  // 15
    uR"nf(d-mmm)nf",  // 16
    uR"nf(mmm-yy)nf",  // 17
    uR"nf(h:mm\ AM/PM)nf",  // 18
    uR"nf(h:mm:ss\ AM/PM)nf",  // 19
    uR"nf(h:mm)nf",  // 20
    uR"nf(h:mm:ss)nf",  // 21
    uR"nf(yyyy-m-d\ h:mm)nf",  // 22
    uR"nf(\$#,##0_);\(\$#,##0\))nf",  // 23
    uR"nf(\$#,##0_);[Red]\(\$#,##0\))nf",  // 24
    uR"nf(\$#,##0.00_);\(\$#,##0.00\))nf",  // 25
    uR"nf(\$#,##0.00_);[Red]\(\$#,##0.00\))nf",  // 26
    u"",  // 27
    u"",  // 28
    u"",  // 29
    uR"nf(m-d-yy)nf",  // 30
    uR"nf(yyyy"年"m"月"d"日")nf",  // 31
    uR"nf(h"时"mm"分")nf",  // 32
    uR"nf(h"时"mm"分"ss"秒")nf",  // 33
    u"",  // 34
    u"",  // 35
    u"",  // 36
    uR"nf(#,##0;\-#,##0)nf",  // 37
    uR"nf(#,##0;[Red]\-#,##0)nf",  // 38
    uR"nf(#,##0.00;\-#,##0.00)nf",  // 39
    uR"nf(#,##0.00;[Red]\-#,##0.00)nf",  // 40
    uR"nf(_ * #,##0_ ;_ * \-#,##0_ ;_ * "-"_ ;_ @_ )nf",  // 41
    uR"nf(_ "￥"* #,##0_ ;_ "￥"* \-#,##0_ ;_ "￥"* "-"_ ;_ @_ )nf",  // 42
    uR"nf(_ * #,##0.00_ ;_ * \-#,##0.00_ ;_ * "-"??_ ;_ @_ )nf",  // 43
    uR"nf(_ "￥"* #,##0.00_ ;_ "￥"* \-#,##0.00_ ;_ "￥"* "-"??_ ;_ @_ )nf",  // 44
    uR"nf(mm:ss)nf",  // 45
    uR"nf([h]:mm:ss)nf",  // 46
    uR"nf(mm:ss.0)nf",  // 47
    uR"nf(##0.0E+0)nf",  // 48
    uR"nf(@)nf",  // 49
    u"",  // 50
    u"",  // 51
    u"",  // 52
    u"",  // 53
    u"",  // 54
    uR"nf(上午/下午h"时"mm"分")nf",  // 55
    uR"nf(上午/下午h"时"mm"分"ss"秒")nf",  // 56
    uR"nf(yyyy"年"m"月")nf",  // 57
    uR"nf(m"月"d"日")nf",  // 58
};

const std::string kNoText;

}  // namespace

const std::array<std::u16string_view, CNumberFormats::kBuiltInCount>& CNumberFormats::builtInFormats() {
  return kBuiltInFormats;
}

const std::string& CNumberFormats::textAt(std::int64_t position) const {
  if (position < 0 || static_cast<std::uint64_t>(position) >= formats.size()) return kNoText;
  return formats[static_cast<std::size_t>(position)];
}

void CNumberFormats::resetToBuiltIns() {
  std::vector<std::string> fresh;
  fresh.reserve(kResetCount);
  for (std::u16string_view format : kBuiltInFormats) fresh.push_back(text::utf16ToAnsi(format));
  fresh.resize(kResetCount);
  formats.swap(fresh);
  definedByFile.clear();
}

std::size_t CNumberFormats::add(std::string_view text) {
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (formats[i] == text) return i;
  }
  formats.emplace_back(text);
  return formats.size() - 1;
}

void CNumberFormats::setFormatAt(std::int32_t index, std::string text) {
  if (index < 0) {
    add(text);
    return;
  }
  auto position = static_cast<std::size_t>(index);
  if (position >= formats.size()) formats.resize(position + 1);
  formats[position] = std::move(text);
}

Variant CNumberFormats::enumerationItem(std::uint32_t position) const { return ansiToBstr(formats[position]); }

std::shared_ptr<Enumerable> CNumberFormats::cloneForEnumeration() const { return std::make_shared<CNumberFormats>(*this); }

namespace {

// Item and Remove take every index as a position, a text holding a number included.
std::optional<std::size_t> positionOf(const CNumberFormats& self, const Variant& index) {
  Variant position;
  if (failed(changeType(index, VT_I4, position))) return std::nullopt;
  if (position.i4() < 0 || static_cast<std::size_t>(position.i4()) >= self.size()) return std::nullopt;
  return static_cast<std::size_t>(position.i4());
}

}  // namespace

const ClassInfo& CNumberFormats::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CNumberFormats>("NumberFormats")
          .method(0, "Item", VT_BSTR, {{"Index", VT_VARIANT}},
                  [](CNumberFormats& self, Args args) {
                    std::optional<std::size_t> p = positionOf(self, args[0]);
                    return ansiToBstr(p ? self.at(*p) : kNoText);
                  })
          .property(1, "Count", VT_I4, "I4", {},
                    [](CNumberFormats& self, Args) { return Variant::i4(static_cast<std::int32_t>(self.size())); })
          .method(2, "Add", VT_I4, {{"NumberFormat", VT_BSTR}},
                  [](CNumberFormats& self, Args args) {
                    return Variant::i4(static_cast<std::int32_t>(self.add(text::utf16ToAnsi(args[0].bstr()))));
                  })
          .method(3, "Remove", VT_EMPTY, {{"Index", VT_VARIANT}},
                  [](CNumberFormats& self, Args args) {
                    if (std::optional<std::size_t> p = positionOf(self, args[0])) self.removeAt(*p);
                    return Variant();
                  })
          .method(4, "Clear", VT_EMPTY, {},
                  [](CNumberFormats& self, Args) {
                    self.clear();
                    return Variant();
                  })
          .propertyRef(DISPID_NEWENUM, "_NewEnum", VT_UNKNOWN, "IUnknown*", {},
                       [](const std::shared_ptr<CNumberFormats>& self, Args) { return newEnum(self); })
          .build();
  return info;
}

}  // namespace qvorn::model
