#pragma once

// Protection as a file keeps it: of a sheet (its contents, drawing objects, scenarios and
// what stays allowed while it is on) and of the workbook (its structure and windows).
// A password is kept only as the file's 16-bit verifier, never as a password: a copy is
// then protected by the same password, and nothing here can tell what it was.

#include <cstdint>

namespace qvorn::automation {
class ClassInfo;
}

namespace qvorn::model {

// The actions a protected sheet still allows, one bit each as BIFF8's enhanced
// protection (FEATHEADR) keeps them; a set bit allows the action.
enum SheetProtectionAllow : std::int32_t {
  kAllowEditObjects = 1 << 0,
  kAllowEditScenarios = 1 << 1,
  kAllowFormatCells = 1 << 2,
  kAllowFormatColumns = 1 << 3,
  kAllowFormatRows = 1 << 4,
  kAllowInsertColumns = 1 << 5,
  kAllowInsertRows = 1 << 6,
  kAllowInsertHyperlinks = 1 << 7,
  kAllowDeleteColumns = 1 << 8,
  kAllowDeleteRows = 1 << 9,
  kAllowSelectLockedCells = 1 << 10,
  kAllowSort = 1 << 11,
  kAllowAutoFilter = 1 << 12,
  kAllowPivotTables = 1 << 13,
  kAllowSelectUnlockedCells = 1 << 14,
  kAllowAll = (1 << 15) - 1,
};

struct CSheetProtection {
  // What a file without enhanced protection allows: selecting cells, locked or not.
  static constexpr std::int32_t kDefaultAllow = kAllowSelectLockedCells | kAllowSelectUnlockedCells;

  std::int32_t ProtectContents = 0;
  std::int32_t ProtectDrawingObjects = 0;
  std::int32_t ProtectScenarios = 0;
  std::int32_t PasswordHash = 0;  // the 16-bit verifier; 0: no password
  std::int32_t AllowFlags = kDefaultAllow;  // SheetProtectionAllow bits

  bool isProtected() const { return ProtectContents != 0; }
  bool allows(SheetProtectionAllow action) const { return (AllowFlags & action) != 0; }

  friend bool operator==(const CSheetProtection&, const CSheetProtection&) = default;
  static const automation::ClassInfo& automationClass();
};

struct CWorkbookProtection {
  std::int32_t ProtectStructure = 0;
  std::int32_t ProtectWindows = 0;
  std::int32_t PasswordHash = 0;  // the 16-bit verifier; 0: no password

  bool isProtected() const { return ProtectStructure != 0 || ProtectWindows != 0; }

  friend bool operator==(const CWorkbookProtection&, const CWorkbookProtection&) = default;
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
