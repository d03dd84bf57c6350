#pragma once

// A sheet's data validation: the rules (DV) and the settings of their group (DVAL). A
// rule keeps its formulas as BIFF8 tokens relative to the first cell of its first range,
// as the file holds them; the writers make their text from the workbook's link tables.

#include <cstdint>
#include <string>
#include <vector>

namespace qvorn::model {

struct CValidationRange {
  std::uint16_t firstRow = 0;
  std::uint16_t lastRow = 0;
  std::uint16_t firstCol = 0;
  std::uint16_t lastCol = 0;
  friend bool operator==(const CValidationRange&, const CValidationRange&) = default;
};

struct CDataValidation {
  // What is allowed, how a wrong entry is met, and how the values compare, as BIFF8's DV
  // flags hold them.
  enum Type : std::uint8_t { kAny, kWhole, kDecimal, kList, kDate, kTime, kTextLength, kCustom };
  enum ErrorStyle : std::uint8_t { kStop, kWarning, kInformation };
  enum Operator : std::uint8_t { kBetween, kNotBetween, kEqual, kNotEqual, kGreater, kLess, kGreaterOrEqual, kLessOrEqual };

  std::uint32_t flags = 0;
  std::string promptTitle, errorTitle, prompt, error;  // ANSI code page
  std::vector<std::uint8_t> formula1, formula2;        // tokens; empty: none
  std::vector<CValidationRange> ranges;

  std::uint8_t type() const { return flags & 0x0F; }
  std::uint8_t errorStyle() const { return (flags >> 4) & 0x07; }
  bool explicitList() const { return (flags & 0x80) != 0; }  // a list given in formula1 itself
  bool allowBlank() const { return (flags & 0x100) != 0; }
  bool suppressDropDown() const { return (flags & 0x200) != 0; }
  bool showInput() const { return (flags & 0x40000) != 0; }
  bool showError() const { return (flags & 0x80000) != 0; }
  std::uint8_t comparison() const { return (flags >> 20) & 0x0F; }

  friend bool operator==(const CDataValidation&, const CDataValidation&) = default;
};

struct CDataValidations {
  bool present = false;  // a DVAL: the group of rules
  std::uint16_t flags = 0;  // bit 0: the input message box closed
  std::int32_t boxLeft = 0, boxTop = 0;  // where the input message box was moved to
  std::vector<CDataValidation> rules;

  friend bool operator==(const CDataValidations&, const CDataValidations&) = default;
};

}  // namespace qvorn::model
