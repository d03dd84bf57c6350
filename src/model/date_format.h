#pragma once

// Which number formats show a date or a time, and Excel's serial day numbers as
// calendar values.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qvorn::model {

// What a number format shows of a serial number.
enum class DateKind : std::uint8_t {
  None,      // a number
  Date,      // a day (y, d or a month m)
  Time,      // a time of day (h, s, a minute m)
  DateTime,  // both
};

// The kind of a number format's text. Quoted text, escaped characters, fill and padding
// characters and bracketed parts (colours, conditions, locales, and the elapsed times
// [h], [m], [s], which count a duration) are passed over; "General" is a number.
DateKind dateKindOfFormat(std::string_view format);

// A serial number as a date and time (milliseconds rounded as Excel shows them), in the
// 1900 (datemode 0) or 1904 (datemode 1) system. In the 1900 system Excel counts a
// 29 February 1900 that never was: serials below 60 are one day later than the plain
// count from 1899-12-30, and 60 itself reads as 1900-02-28. Nothing for a negative
// serial or one past the year 9999.
struct CalendarValue {
  int year, month, day, hour, minute, second, microsecond;
};
std::optional<CalendarValue> calendarOfSerial(double serial, int datemode);

// The serial number of a calendar day, the inverse: days from March 1900 on count
// Excel's 29 February. Nothing for a day before the system's first (1900-01-01, or
// 1904-01-01).
std::optional<double> serialOfDay(int year, int month, int day, int datemode);

}  // namespace qvorn::model
