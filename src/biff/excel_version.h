#pragma once

// The Excel versions a workbook file can be (the type library's XlExcelVersion), and
// the probe that tells them apart from the first 20 bytes of a workbook stream: the
// first record header and the first 16 bytes of its body, which is the BOF record in
// every version.

#include <cstddef>
#include <cstdint>
#include <span>

namespace qvorn::biff {

enum XlExcelVersion : int {
  xlExcelUnknown = 0,
  xlExcel21 = 1,
  xlExcel30 = 2,
  xlExcel40 = 3,
  xlExcel50 = 4,
  xlExcel95 = 5,
  xlExcel97 = 6,
  xlExcel2000 = 7,
  xlExcelXP = 8,
};

inline constexpr std::size_t kVersionProbeSize = 20;

// BOF 0x0009, 0x0209, 0x0409 give BIFF2 to BIFF4; BOF 0x0809 gives BIFF8 for version
// 0x0600, and for version 0x0500 BIFF5 or BIFF7 by its build year and build number.
// Anything else is xlExcelUnknown. The record length is not looked at.
XlExcelVersion probeVersion(std::span<const std::uint8_t, kVersionProbeSize> bytes);

}  // namespace qvorn::biff
