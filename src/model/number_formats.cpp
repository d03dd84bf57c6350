#include "model/number_formats.h"

#include <optional>

#include "platform/automation/class_builder.h"
#include "model/locale_defaults.h"
#include "platform/text/codepage.h"

namespace qvorn::model {

using namespace automation;

namespace {

const std::string kNoText;

}  // namespace

const std::array<std::u16string_view, CNumberFormats::kBuiltInCount>& CNumberFormats::builtInFormats() {
  return *localeDefaults().numberFormats;
}

const std::string& CNumberFormats::textAt(std::int64_t position) const {
  if (position < 0 || static_cast<std::uint64_t>(position) >= formats.size()) return kNoText;
  return formats[static_cast<std::size_t>(position)];
}

void CNumberFormats::resetToBuiltIns() {
  std::vector<std::string> fresh;
  fresh.reserve(kResetCount);
  for (std::u16string_view format : builtInFormats()) fresh.push_back(text::utf16ToAnsi(format));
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
