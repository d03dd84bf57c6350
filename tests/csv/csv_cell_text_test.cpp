// The readable CSV forms of numbers, dates and elapsed times, and the raw form beside them.

#include "csv/csv_cell_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <cstring>

namespace qvorn::csv {
namespace {

std::string readable(double value) {
  std::string out;
  appendReadableNumber(out, value);
  return out;
}

std::string raw(double value) {
  std::string out;
  appendRawNumber(out, value);
  return out;
}

TEST(ReadableNumber, PlainUpToFifteenDigitsBeforeOrTenZerosAfterThePoint) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1000000, "1000000"},
      {1000000.5, "1000000.5"},
      {24746, "24746"},
      {-2.5, "-2.5"},
      {3.14, "3.14"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.000125, "0.000125"},
      {-0.000125, "-0.000125"},
      {1e14, "100000000000000"},
      {999999999999999, "999999999999999"},
      {123456789012345.6, "123456789012345.6"},
      {1e15, "1E+15"},
      {-1234567890123456, "-1.234567890123456E+15"},
      {1e-11, "0.00000000001"},
      {1.5e-11, "0.000000000015"},
      {1e-12, "1E-12"},
      {1.25e-100, "1.25E-100"},
      {1e100, "1E+100"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
      {std::numeric_limits<double>::denorm_min(), "5E-324"},
      {0.0, "0"},
      {-0.0, "0"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(readable(c.value), c.text) << c.text;
}

TEST(ReadableNumber, ReadsBackToTheSameDouble) {
  std::mt19937_64 random(20270103);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    // Half of them in the range spreadsheets hold most: whole numbers and short decimals.
    if (i % 2 == 0) value = std::ldexp(static_cast<double>(bits % 100000000), static_cast<int>(bits % 61) - 40);
    std::string text = readable(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    EXPECT_LE(text.size(), raw(value).size() + 16) << text;  // never grows without bound
  }
}

TEST(RawNumber, KeepsTheLibrarysShortestForm) {
  EXPECT_EQ(raw(1000000), "1e+06");
  EXPECT_EQ(raw(0.000125), "0.000125");
  EXPECT_EQ(raw(45293), "45293");
  EXPECT_EQ(raw(-std::numeric_limits<double>::infinity()), "-Infinity");
}

std::string iso(double serial, model::DateKind kind, int datemode = 0) {
  std::string out;
  return appendIsoDateTime(out, serial, kind, datemode) ? out : "(none)";
}

TEST(IsoDateTime, AsMuchAsTheFormatShows) {
  using model::DateKind;
  struct Case {
    double serial;
    DateKind kind;
    int datemode;
    const char* text;
  };
  const Case cases[] = {
      {45293, DateKind::Date, 0, "2024-01-02"},
      {45293.75, DateKind::Date, 0, "2024-01-02"},  // the format shows the day only
      {45293 + 13.75 / 24, DateKind::DateTime, 0, "2024-01-02 13:45:00"},
      {13.75 / 24, DateKind::Time, 0, "13:45:00"},
      {36.5, DateKind::Time, 0, "12:00:00"},  // a time format shows the time of day
      {0.25 + 0.5 / 86400, DateKind::Time, 0, "06:00:00.500"},
      {0.25 + 0.012 / 86400, DateKind::Time, 0, "06:00:00.012"},
      {45293.9999999999, DateKind::DateTime, 0, "2024-01-03 00:00:00"},  // rounded to the millisecond
      {61, DateKind::Date, 0, "1900-03-01"},
      {59, DateKind::Date, 0, "1900-02-28"},
      {1, DateKind::Date, 0, "1900-01-01"},
      {0, DateKind::Date, 1, "1904-01-01"},
      {43830, DateKind::Date, 1, "2024-01-01"},
      {2958465, DateKind::Date, 0, "9999-12-31"},
      {2958466, DateKind::Date, 0, "(none)"},
      {-1, DateKind::Date, 0, "(none)"},
      {std::numeric_limits<double>::quiet_NaN(), DateKind::DateTime, 0, "(none)"},
      {45293, DateKind::None, 0, "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(iso(c.serial, c.kind, c.datemode), c.text) << c.serial;
}

TEST(ElapsedTime, HoursAsManyAsThereAre) {
  struct Case {
    double serial;
    const char* text;
  };
  const Case cases[] = {
      {0, "00:00:00"},
      {0.5, "12:00:00"},
      {1, "24:00:00"},
      {58, "1392:00:00"},
      {1.5 / 86400, "00:00:01.500"},
      {-1, "(none)"},
      {1e300, "(none)"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(appendElapsedTime(out, c.serial) ? out : "(none)", c.text) << c.serial;
  }
}

TEST(ElapsedTime, FormatsThatShowIt) {
  struct Case {
    const char* format;
    bool elapsed;
  };
  const Case cases[] = {
      {"[h]:mm:ss", true},  {"[HH]:mm", true},        {"[mm]:ss", true},     {"[s].00", true},
      {"h:mm:ss", false},   {"[Red]0.00", false},     {"[$-409]h:mm", false}, {"\"[h]\" 0", false},
      {"\\[h]0", false},    {"[>100][h]:mm", true},   {"[hm]", false},       {"[h", false},
  };
  for (const Case& c : cases) EXPECT_EQ(showsElapsedTime(c.format), c.elapsed) << c.format;
}

}  // namespace
}  // namespace qvorn::csv
