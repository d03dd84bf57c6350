#pragma once

// The probe that tells the Excel versions apart from the first 20 bytes of a workbook
// stream: the first record header and the first 16 bytes of its body, which is the BOF
// record in every version.

#include <cstddef>
#include <cstdint>
#include <span>

#include "model/excel_version.h"

namespace qvorn::biff {

using model::XlExcelVersion;
using model::xlExcelUnknown;
using model::xlExcel21;
using model::xlExcel30;
using model::xlExcel40;
using model::xlExcel50;
using model::xlExcel95;
using model::xlExcel97;
using model::xlExcel2000;
using model::xlExcelXP;

inline constexpr std::size_t kVersionProbeSize = 20;

// BOF 0x0009, 0x0209, 0x0409 give BIFF2 to BIFF4; BOF 0x0809 gives BIFF8 for version
// 0x0600, and for version 0x0500 BIFF5 or BIFF7 by its build year and build number.
// Anything else is xlExcelUnknown. The record length is not looked at.
XlExcelVersion probeVersion(std::span<const std::uint8_t, kVersionProbeSize> bytes);

}  // namespace qvorn::biff
