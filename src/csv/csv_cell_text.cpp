/*
 * Turns one cell into the text of its CSV field, not yet quoted. CellTexts::field converts the
 * value to the type its cell type calls for. Numbers go on to appendNumber, which in the readable
 * form asks shownBy what the number format shows and tries elapsed time or a date before it falls
 * back to plain digits. The append functions add to the end of a string; those that return bool
 * append nothing when they answer false, which is what lets the fallback follow.
 */
#include "csv/csv_cell_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "model/cell_value.h"
#include "platform/automation/coerce.h"
#include "platform/text/codepage.h"

namespace qvorn::csv {

namespace {

using automation::Variant;

// Beyond these the plain form grows long for no gain in reading: 1E+15 has 16 digits
// before the point, 1E-12 eleven zeros after it.
constexpr int kMostExponentPlain = 14;
constexpr int kLeastExponentPlain = -11;

void appendNonFinite(std::string& out, double value) {
  out += std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
}

// Meant for 0 to 99: a hundreds digit is dropped, so 123 gives 23.
void appendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// ":mm:ss", and ".fff" when there are milliseconds.
void appendClockRest(std::string& out, int minute, int second, int millisecond) {
  out += ':';
  appendTwoDigits(out, minute);
  out += ':';
  appendTwoDigits(out, second);
  if (millisecond != 0) {
    out += '.';
    // Leading zeros are kept, as they count after a point: 45 milliseconds give 0 and then 45,
    // which is .045.
    out += static_cast<char>('0' + millisecond / 100);
    appendTwoDigits(out, millisecond % 100);
  }
}

}  // namespace

void appendRawNumber(std::string& out, double value) {
  if (!std::isfinite(value)) return appendNonFinite(out, value);
  // Room enough: the shortest form of a double takes at most 24 characters, so ec is not looked
  // at.
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  out.append(text, end);
}

void appendReadableNumber(std::string& out, double value) {
  if (!std::isfinite(value)) return appendNonFinite(out, value);
  if (value == 0) {  // -0 too: it reads back equal, and no spreadsheet shows its sign
    out += '0';
    return;
  }
  // The shortest digits that read back to the same double, and their decimal exponent.
  char text[40];
  // The scientific form has one digit before the point and a signed exponent whatever the size:
  // 1234.5 comes as 1.2345e+03, 0.000125 as 1.25e-04.
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  std::string_view scientific(text, static_cast<std::size_t>(end - text));
  std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  int exponent = 0;
  // from_chars takes a minus sign but no plus, so a plus is stepped over: e+03 is read from 03,
  // e-04 from -04.
  std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), scientific.data() + scientific.size(),
                  exponent);
  // The sign is written at once and taken off, so that the count of digits below holds digits
  // alone.
  if (value < 0) {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  auto count = static_cast<int>(digits.size());
  if (exponent > kMostExponentPlain || exponent < kLeastExponentPlain) {
    out += mantissa;
    out += exponent < 0 ? "E-" : "E+";
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return;
  }
  if (exponent < 0) {
    out += "0.";
    // One zero fewer than the exponent says, as the first digit takes a place itself: 1.25e-04
    // gives three zeros and then 125, 0.000125.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return;
  }
  int whole = exponent + 1;  // digits before the point
  // No digit is left for after the point: 1e+06 has one digit for seven places, so six zeros
  // follow it.
  if (count <= whole) {
    out += digits;
    out.append(static_cast<std::size_t>(whole - count), '0');
    return;
  }
  // 1.2345e+03 has whole 4: 1234, the point, then the remaining 5.
  out.append(digits, 0, static_cast<std::size_t>(whole));
  out += '.';
  out.append(digits, static_cast<std::size_t>(whole), std::string::npos);
}

bool appendIsoDateTime(std::string& out, double serial, model::DateKind kind, int datemode) {
  if (kind == model::DateKind::None) return false;
  std::optional<model::CalendarValue> v = model::calendarOfSerial(serial, datemode);
  if (!v) return false;
  bool date = kind != model::DateKind::Time;
  bool time = kind != model::DateKind::Date;
  if (date) {
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", v->year, v->month, v->day);
    out += day;
  }
  if (time) {
    if (date) out += ' ';
    appendTwoDigits(out, v->hour);
    // Microseconds are cut to milliseconds, not rounded, so 999 of them show no fraction.
    appendClockRest(out, v->minute, v->second, v->microsecond / 1000);
  }
  return true;
}

// The negated comparison also turns away NaN, which compares false with any number.
bool appendElapsedTime(std::string& out, double serial) {
  // 9999 years of days at most: the milliseconds stay exact in 64 bits.
  if (!(serial >= 0) || serial > 3652059.0) return false;
  // Rounded once, before the split, so that a carry reaches seconds, minutes and hours alike.
  // Serial 58 is 5011200000 milliseconds, 1392:00:00.
  auto milliseconds = static_cast<std::int64_t>(std::nearbyint(serial * 86400000.0));
  std::int64_t hours = milliseconds / 3600000;
  if (hours < 10) out += '0';
  out += std::to_string(hours);
  appendClockRest(out, static_cast<int>(milliseconds / 60000 % 60), static_cast<int>(milliseconds / 1000 % 60),
                  static_cast<int>(milliseconds % 1000));
  return true;
}

// Steps over what is literal: quoted text as a whole, and the one character after a backslash, an
// underscore or an asterisk. A bracket counts when it holds a single letter of h, m or s, repeated
// in the same case: [hh] does, [Red] and [hm] do not, and the walk goes on behind those. An
// unclosed quote or bracket ends it with false.
bool showsElapsedTime(std::string_view format) {
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '"') {
      std::size_t close = format.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      std::size_t close = format.find(']', i + 1);
      if (close == std::string_view::npos) return false;
      std::string_view inside = format.substr(i + 1, close - i - 1);
      if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string_view::npos &&
          std::string_view("hHmMsS").find(inside[0]) != std::string_view::npos) {
        return true;
      }
      i = close;
    }
  }
  return false;
}

CellTexts::CellTexts(const CWorkbook& workbook, ValueForm form)
    : workbook_(workbook), form_(form), datemode_(workbook.DateSystem1904 ? 1 : 0) {}

// Answers a DateKind or kElapsed. An index outside CellFormats counts as None, so that the number
// is written in plain digits. Elapsed time is asked for first and wins over whatever
// dateKindOfFormat would say.
std::uint8_t CellTexts::shownBy(std::int32_t xf) {
  if (xf < 0 || static_cast<std::size_t>(xf) >= workbook_.CellFormats.size()) {
    return static_cast<std::uint8_t>(model::DateKind::None);
  }
  auto position = static_cast<std::size_t>(xf);
  if (shown_.size() <= position) shown_.resize(workbook_.CellFormats.size(), 0);
  if (shown_[position] == 0) {
    std::int32_t index = workbook_.CellFormats.at(position).NumberFormatIndex;
    const std::string& format = workbook_.NumberFormats.textAt(index);
    std::uint8_t shown = showsElapsedTime(format) ? kElapsed : static_cast<std::uint8_t>(model::dateKindOfFormat(format));
    shown_[position] = static_cast<std::uint8_t>(shown + 1);
  }
  return static_cast<std::uint8_t>(shown_[position] - 1);
}

// The raw form pays no heed to the cell format. In the readable form a number that the elapsed or
// date form refuses is still written: -0.5 under [h]:mm comes out as -0.5.
void CellTexts::appendNumber(std::string& out, double value, std::int32_t xf) {
  if (form_ == ValueForm::Raw) return appendRawNumber(out, value);
  std::uint8_t shown = shownBy(xf);
  bool done = shown == kElapsed ? appendElapsedTime(out, value)
                                : appendIsoDateTime(out, value, static_cast<model::DateKind>(shown), datemode_);
  if (!done) appendReadableNumber(out, value);
}

std::string CellTexts::field(const model::CellView& cell) {
  using namespace model;
  Variant converted;
  // converted is read only after a yes; on a no, the field stays empty.
  auto as = [&](automation::VarType vt) { return succeeded(automation::changeType(cell.value(), vt, converted)); };
  std::string text;
  switch (cell.type()) {
    case xlCellTypeInteger:
    case xlCellTypeFloat:
    case xlCellTypeNumberFormula:
      if (as(automation::VT_R8)) appendNumber(text, converted.r8(), cell.formatIndex());
      break;
    case xlCellTypeString:
    case xlCellTypeStringFormula:
      // The cell holds a position in the workbook's string table, not the text, and the table's
      // text is ANSI.
      if (as(automation::VT_UI4)) text = text::ansiToUtf8(workbook_.strings().textAt(converted.ui4()));
      break;
    case xlCellTypeBoolean:
    case xlCellTypeBooleanFormula:
      if (as(automation::VT_BOOL)) text = converted.boolean() ? "TRUE" : "FALSE";
      break;
    case xlCellTypeError:
    case xlCellTypeErrorFormula:
      if (as(automation::VT_UI1)) text = model::errorText(converted.ui1());
      break;
    default: break;
  }
  return text;
}

}  // namespace qvorn::csv
