#include "model/date_format.h"

#include <cmath>
#include <string>

namespace qvorn::model {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// Days from 0001-01-01 (day 1) to a civil date, and back (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;  // days since 1970-01-01
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

}  // namespace

DateKind dateKindOfFormat(std::string_view format) {
  // The date and time parts in order: y, d, h, s, m (month or minute).
  std::string parts;
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = lower(format[i]);
    if (c == '"') {
      std::size_t close = format.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      std::size_t close = format.find(']', i + 1);
      if (close == std::string_view::npos) break;
      // Colours, conditions, locales and elapsed times ([h]: a duration, not a time of day).
      i = close;
    } else if (startsWithIgnoringCase(format, i, "general")) {
      i += 6;
    } else if (startsWithIgnoringCase(format, i, "am/pm")) {
      parts += 'h';  // a time of day, even alone
      i += 4;
    } else if (startsWithIgnoringCase(format, i, "a/p")) {
      i += 2;  // only shapes the hours: alone it is no time (as xlrd reads it)
    } else if (c == 'y' || c == 'd' || c == 'h' || c == 's' || c == 'm') {
      // (An era year "e" alone is not taken for a date, as xlrd does not.)
      if (parts.empty() || parts.back() != c) parts += c;
    }
  }
  bool date = false, time = false;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    char p = parts[k];
    if (p == 'm') {
      // Minutes right after hours or right before seconds; a month otherwise.
      bool minute = (k > 0 && parts[k - 1] == 'h') || (k + 1 < parts.size() && parts[k + 1] == 's');
      (minute ? time : date) = true;
    } else if (p == 'y' || p == 'd') {
      date = true;
    } else {
      time = true;
    }
  }
  if (date && time) return DateKind::DateTime;
  if (date) return DateKind::Date;
  if (time) return DateKind::Time;
  return DateKind::None;
}

std::optional<CalendarValue> calendarOfSerial(double serial, int datemode) {
  if (!(serial >= 0) || serial >= 2958466.0) return std::nullopt;  // 2958465 is 9999-12-31
  // Epochs as days since 1970-01-01.
  std::int64_t epoch;
  if (datemode == 1) {
    epoch = daysFromCivil(1904, 1, 1);
  } else {
    epoch = serial < 60 ? daysFromCivil(1899, 12, 31) : daysFromCivil(1899, 12, 30);
  }
  auto days = static_cast<std::int64_t>(serial);
  double fraction = serial - static_cast<double>(days);
  // Excel shows times to the millisecond: round the fraction there.
  auto milliseconds = static_cast<std::int64_t>(std::nearbyint(fraction * 86400000.0));
  days += milliseconds / 86400000;
  milliseconds %= 86400000;
  CalendarValue v{};
  civilFromDays(epoch + days, v.year, v.month, v.day);
  if (v.year > 9999) return std::nullopt;
  v.hour = static_cast<int>(milliseconds / 3600000);
  v.minute = static_cast<int>(milliseconds / 60000 % 60);
  v.second = static_cast<int>(milliseconds / 1000 % 60);
  v.microsecond = static_cast<int>(milliseconds % 1000 * 1000);
  return v;
}

std::optional<double> serialOfDay(int year, int month, int day, int datemode) {
  std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  if (datemode == 1) {
    std::int64_t serial = days - daysFromCivil(1904, 1, 1);
    return serial < 0 ? std::nullopt : std::optional<double>(static_cast<double>(serial));
  }
  std::int64_t serial = days - daysFromCivil(1899, 12, 31);
  if (serial < 1) return std::nullopt;
  return static_cast<double>(serial >= 60 ? serial + 1 : serial);
}

}  // namespace qvorn::model
