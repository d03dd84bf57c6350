#pragma once

// A sheet's conditional formats: each CONDFMT's ranges with its CF rules. A rule keeps its
// formulas as BIFF8 tokens relative to the top-left cell of the format's bounding range,
// as the file holds them; the writers make their text from the workbook's link tables.
// A rule's format holds the parts of a differential format the model carries: font
// colour and style, borders, pattern fill. Each part says whether the rule sets it.
// Colour scales, data bars and icon sets (Excel 2007 and later) format by the cell's value
// among the range's: each keeps its thresholds (a CConditionValue each) and colours or icons.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/data_validation.h"
#include "model/extended_color.h"

namespace qvorn::model {

// One border line of a rule's format.
struct CConditionalBorder {
  bool set = false;
  std::uint8_t style = 0;   // BIFF8 line style
  std::uint8_t color = 0;   // palette index
  friend bool operator==(const CConditionalBorder&, const CConditionalBorder&) = default;
};

struct CConditionalStyle {
  enum Side : std::uint8_t { kLeft, kRight, kTop, kBottom };
  static constexpr std::uint32_t kNoColor = 0xFFFFFFFFu;

  bool hasFont = false;
  std::uint32_t fontColor = kNoColor;  // palette index, or none
  std::int8_t bold = -1, italic = -1, strike = -1;  // 1 on, 0 off, -1 not set
  std::int16_t underline = -1;                      // BIFF underline kind, -1 not set

  bool hasBorders = false;
  std::array<CConditionalBorder, 4> borders{};

  bool hasFill = false;
  bool patternSet = false, foreSet = false, backSet = false;
  std::uint8_t pattern = 0;  // BIFF8 fill pattern
  std::uint8_t fore = 0, back = 0;  // palette indexes

  friend bool operator==(const CConditionalStyle&, const CConditionalStyle&) = default;
};

// A threshold of a colour scale, data bar or icon set: the range's lowest or highest value,
// a number, a percent or percentile of the range, or a formula's result (its tokens, like a
// rule's formulas, relative to the bounding range's first cell).
struct CConditionValue {
  enum Kind : std::uint8_t { kNumber = 1, kMin = 2, kMax = 3, kPercent = 4, kPercentile = 5, kFormula = 7 };
  std::uint8_t kind = kMin;
  double number = 0;
  std::vector<std::uint8_t> formula;  // kFormula, or a number given as a formula
  bool greaterOrEqual = true;         // an icon set's: the icon from this value on (else above it)

  friend bool operator==(const CConditionValue&, const CConditionValue&) = default;
};

struct CColorScale {
  std::vector<CConditionValue> values;  // two or three, lowest first
  std::vector<CExtendedColor> colors;   // one for each value
  friend bool operator==(const CColorScale&, const CColorScale&) = default;
};

struct CDataBar {
  CConditionValue low = {CConditionValue::kMin, 0, {}, true}, high = {CConditionValue::kMax, 0, {}, true};
  CExtendedColor color;
  std::uint8_t minLength = 10, maxLength = 90;  // percent of the cell's width
  bool showValue = true;
  friend bool operator==(const CDataBar&, const CDataBar&) = default;
};

struct CIconSet {
  // The sets as BIFF8 numbers them (their .xlsx names in the writers' table).
  static constexpr std::uint8_t kTrafficLights = 3;  // three traffic lights, the default
  std::uint8_t set = kTrafficLights;
  bool reverse = false, showValue = true;
  std::vector<CConditionValue> values;  // one for each icon, the first the lowest
  friend bool operator==(const CIconSet&, const CIconSet&) = default;
};

struct CConditionalRule {
  enum Type : std::uint8_t { kCellValue = 1, kFormula = 2, kColorScale = 3, kDataBar = 4, kIconSet = 6 };
  // The comparison of a cell-value rule, as CF numbers it.
  enum Operator : std::uint8_t { kNone, kBetween, kNotBetween, kEqual, kNotEqual, kGreater, kLess, kGreaterOrEqual, kLessOrEqual };

  std::uint8_t type = kCellValue;
  std::uint8_t comparison = kNone;
  std::vector<std::uint8_t> formula1, formula2;  // tokens; empty: none
  CConditionalStyle style;    // cell-value and formula rules
  // A formula rule of one of Excel 2007's kinds (top or bottom N, above or below the
  // average, text, dates, duplicates, blanks, errors: kRuleKinds in xlsx/rule_names.h
  // names them from 1; 0: a plain formula rule) with its settings. Its formula, where
  // the file gives one, says the same for readers of plain formula rules.
  std::uint8_t kind = 0;
  std::int32_t rank = 0, stdDev = 0;
  bool percent = false, bottom = false, belowAverage = false, equalAverage = false;
  std::string text;            // the text rules' text (model text)
  std::uint8_t timePeriod = 0;  // the date rules' period (kTimePeriods)
  CColorScale colorScale;     // kColorScale
  CDataBar dataBar;           // kDataBar
  CIconSet iconSet;           // kIconSet

  bool byValue() const { return type == kColorScale || type == kDataBar || type == kIconSet; }
  friend bool operator==(const CConditionalRule&, const CConditionalRule&) = default;
};

struct CConditionalFormat {
  std::uint16_t flags = 0;  // bit 0: recalculated on every change; the rest its identifier
  CValidationRange bound;   // what the formulas are relative to: its first cell
  std::vector<CValidationRange> ranges;
  std::vector<CConditionalRule> rules;

  friend bool operator==(const CConditionalFormat&, const CConditionalFormat&) = default;
};

}  // namespace qvorn::model
