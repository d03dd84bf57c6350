#pragma once

// A hyperlink anchored on a range of cells, and the collection of them (no keys: Item
// and Remove take positions only). A hyperlink of type xlHyperlinkNone stays in the
// model but is never written to a file.

#include <cstdint>
#include <string>

#include "model/collection.h"

namespace qvorn::model {

enum XlHyperlinkType : std::uint8_t {
  xlHyperlinkNone = 0,
  xlHyperlinkURL = 1,       // Address is an absolute URL
  xlHyperlinkFile = 2,      // Address is a file path ("../" or "..\" makes it relative)
  xlHyperlinkUNC = 3,       // Address is a network path
  xlHyperlinkWorkbook = 4,  // SubAddress names a place in this workbook
};

struct CHyperlink {
  std::uint8_t Type = xlHyperlinkNone;  // XlHyperlinkType, kept in one byte
  std::int32_t FirstRow = 0;
  std::int32_t FirstCol = 0;
  std::int32_t LastRow = 0;  // inclusive
  std::int32_t LastCol = 0;  // inclusive
  std::string Address;
  std::string SubAddress;
  std::string TargetFrame;
  std::string TextToDisplay;
  std::string ScreenTip;

  // All ten properties, the texts byte for byte.
  friend bool operator==(const CHyperlink&, const CHyperlink&) = default;

  static const automation::ClassInfo& automationClass();
};

class CHyperlinks : public KeyedCollection<CHyperlink, CHyperlinks> {
 public:
  static constexpr KeyKind kKeys = KeyKind::NoKeys;
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
