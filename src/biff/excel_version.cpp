#include "biff/excel_version.h"

#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

XlExcelVersion probeVersion(std::span<const std::uint8_t, kVersionProbeSize> bytes) {
  if (bytes[0] != 0x09) return xlExcelUnknown;
  switch (bytes[1]) {
    case 0x00: return xlExcel21;
    case 0x02: return xlExcel30;
    case 0x04: return xlExcel40;
    case 0x08: break;
    default: return xlExcelUnknown;
  }
  std::uint16_t version = cfb::load16(bytes.data() + 4);
  if (version == 0x0600) return xlExcel97;
  if (version != 0x0500) return xlExcelUnknown;
  std::uint16_t build = cfb::load16(bytes.data() + 8);
  std::uint16_t year = cfb::load16(bytes.data() + 10);
  // Excel 5.0 wrote these years and builds; Excel 95 writes the same BOF version.
  if (year < 1994 || build == 2412 || build == 3218 || build == 3321) return xlExcel50;
  return xlExcel95;
}

}  // namespace qvorn::biff
