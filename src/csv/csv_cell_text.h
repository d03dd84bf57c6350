#pragma once

// A cell's text in a CSV file. Two forms:
// - readable (the default), as spreadsheet programs write CSV: a number whose format shows
//   a date or a time as ISO 8601 ("2024-01-02", "2024-01-02 13:45:00", "13:45:00"), one
//   whose format shows elapsed time ([h]:mm:ss) as hours, minutes and seconds
//   ("1392:00:00", as the format shows it), any other number in its shortest exact form without an exponent while that takes no more
//   than 15 digits before the point or 10 zeros after it ("1000000", "0.000125");
// - raw: numbers in their shortest exact form as the C++ library spells it ("1e+06"),
//   dates as their serial numbers.
// In both, strings are as they are (UTF-8), booleans TRUE and FALSE, errors their texts
// (#N/A, ...), infinities and NaN the words Infinity, -Infinity and NaN.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/date_format.h"
#include "model/workbook.h"

namespace qvorn::csv {

enum class ValueForm : std::uint8_t { Readable, Raw };

// Appends the readable form of a number.
void appendReadableNumber(std::string& out, double value);
// Appends the raw form: the shortest text that reads back to the same double, with the
// exponent wherever that is shorter.
void appendRawNumber(std::string& out, double value);

// Appends the serial number as ISO 8601, as much of it as `kind` shows: the date
// (YYYY-MM-DD), the time of day (hh:mm:ss, with .fff when it has milliseconds) or both,
// a space between (the form spreadsheet programs read back as a date and time). False,
// with nothing appended, for a serial no calendar day stands for (negative, past 9999)
// and for DateKind::None.
bool appendIsoDateTime(std::string& out, double serial, model::DateKind kind, int datemode);

// Appends a non-negative serial number as elapsed hours, minutes and seconds (hh:mm:ss,
// the hours as many as there are, .fff when it has milliseconds); false, with nothing
// appended, for a negative or non-finite one or one past 9999 years.
bool appendElapsedTime(std::string& out, double serial);

// Whether a number format shows elapsed time: it holds [h], [m] or [s] (repeated or not)
// outside quoted text.
bool showsElapsedTime(std::string_view format);

// The fields of one workbook's cells; the date kind of each cell format is decided once.
class CellTexts {
 public:
  CellTexts(const CWorkbook& workbook, ValueForm form);

  // The field's text (UTF-8, not yet quoted); empty for a blank cell.
  std::string field(const model::CellView& cell);

 private:
  // What a cell format shows of a number: a DateKind, or kElapsed.
  static constexpr std::uint8_t kElapsed = 0xFF;
  std::uint8_t shownBy(std::int32_t xf);
  void appendNumber(std::string& out, double value, std::int32_t xf);

  const CWorkbook& workbook_;
  ValueForm form_;
  int datemode_;
  std::vector<std::uint8_t> shown_;  // shownBy + 1 by cell format, 0 until decided
};

}  // namespace qvorn::csv
