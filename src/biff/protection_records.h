#pragma once

// The ids of the protection records, for the reader, the writer and their tests.

#include <cstdint>

namespace qvorn::biff {

inline constexpr std::uint16_t kProtectRecord = 0x0012;
inline constexpr std::uint16_t kPasswordRecord = 0x0013;
inline constexpr std::uint16_t kWindowProtectRecord = 0x0019;
inline constexpr std::uint16_t kObjectProtectRecord = 0x0063;
inline constexpr std::uint16_t kScenarioProtectRecord = 0x00DD;
inline constexpr std::uint16_t kFeatureHeaderRecord = 0x0867;
// FEATHEADR's feature type for sheet protection.
inline constexpr std::uint16_t kProtectionFeature = 2;

}  // namespace qvorn::biff
