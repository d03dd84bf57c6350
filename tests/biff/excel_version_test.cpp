// The version probe over the first 20 bytes of a workbook stream.

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "biff/excel_version.h"

namespace qvorn::biff {
namespace {

// A BOF header and body start: id, then the version, build and year fields.
std::array<std::uint8_t, kVersionProbeSize> bof(std::uint16_t id, std::uint16_t version, std::uint16_t build,
                                                std::uint16_t year) {
  std::array<std::uint8_t, kVersionProbeSize> bytes{};
  bytes[0] = static_cast<std::uint8_t>(id);
  bytes[1] = static_cast<std::uint8_t>(id >> 8);
  bytes[2] = 16;  // the record length, which the probe does not look at
  auto put = [&](std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  put(4, version);
  put(8, build);
  put(10, year);
  return bytes;
}

TEST(VersionProbe, DecidesTheVersionFromTheFirstBof) {
  struct Case {
    std::array<std::uint8_t, kVersionProbeSize> bytes;
    XlExcelVersion expected;
  } cases[] = {
      {bof(0x0009, 0, 0, 0), xlExcel21},
      {bof(0x0209, 0, 0, 0), xlExcel30},
      {bof(0x0409, 0x1234, 0, 0), xlExcel40},
      {bof(0x0809, 0x0600, 0x1234, 2010), xlExcel97},  // a newer program's BIFF8 is still 6
      {bof(0x0809, 0x0500, 4000, 1993), xlExcel50},    // before 1994 whatever the build
      {bof(0x0809, 0x0500, 3321, 1995), xlExcel50},
      {bof(0x0809, 0x0500, 2412, 1994), xlExcel50},
      {bof(0x0809, 0x0500, 3218, 1996), xlExcel50},
      {bof(0x0809, 0x0500, 4000, 1995), xlExcel95},
      {bof(0x0809, 0x0500, 3321, 1993), xlExcel50},
      {bof(0x0809, 0x0400, 0, 0), xlExcelUnknown},
      {bof(0x0809, 0x0700, 0, 0), xlExcelUnknown},
      {bof(0x0A09, 0x0600, 0, 0), xlExcelUnknown},
      {bof(0x0909, 0x0600, 0, 0), xlExcelUnknown},
      {bof(0x0808, 0x0600, 0, 0), xlExcelUnknown},
      {bof(0x0000, 0, 0, 0), xlExcelUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(probeVersion(c.bytes), c.expected) << "id " << int(c.bytes[1]) << " version "
                                                  << (c.bytes[4] | c.bytes[5] << 8);
  }
}

}  // namespace
}  // namespace qvorn::biff
