// Protection records: PROTECT and PASSWORD of the workbook (in the globals) or of a sheet,
// WINDOWPROTECT, OBJPROTECT and SCENPROTECT, and BIFF8's enhanced protection (FEATHEADR
// of the protection feature) with the actions a protected sheet still allows.

#include "biff/protection_records.h"
#include "biff/reader_context.h"

namespace qvorn::biff {

namespace {

// A sheet's record, or null for the workbook's (globals, or before any sheet).
model::CSheetProtection* sheetProtection(ReaderContext& c) {
  model::CWorksheet* sheet = c.sheet();
  return c.inSheet && sheet != nullptr ? &sheet->Protection : nullptr;
}

std::int32_t flagOf(ReaderContext& c) { return c.body().u16(0) != 0 ? 1 : 0; }

void onProtect(ReaderContext& c) {
  if (model::CSheetProtection* sheet = sheetProtection(c)) {
    sheet->ProtectContents = flagOf(c);
  } else {
    c.workbook.Protection.ProtectStructure = flagOf(c);
  }
}

void onPassword(ReaderContext& c) {
  std::int32_t hash = c.body().u16(0);
  if (model::CSheetProtection* sheet = sheetProtection(c)) {
    sheet->PasswordHash = hash;
  } else {
    c.workbook.Protection.PasswordHash = hash;
  }
}

void onWindowProtect(ReaderContext& c) {
  if (!sheetProtection(c) || c.fileFormat < xlExcel50) c.workbook.Protection.ProtectWindows = flagOf(c);
}

void onObjectProtect(ReaderContext& c) {
  if (model::CSheetProtection* sheet = sheetProtection(c)) sheet->ProtectDrawingObjects = flagOf(c);
}

void onScenarioProtect(ReaderContext& c) {
  if (model::CSheetProtection* sheet = sheetProtection(c)) sheet->ProtectScenarios = flagOf(c);
}

// FEATHEADR: a 12-byte future-record header, the feature type (2: protection), a
// reserved byte, the size of the header data (all ones for protection) and, for
// protection, the 32-bit allowed-actions field.
void onFeatureHeader(ReaderContext& c) {
  model::CSheetProtection* sheet = sheetProtection(c);
  BodyReader body = c.body();
  if (!sheet || !c.biff8() || !body.has(12, 11) || body.u16(12) != kProtectionFeature) return;
  if (body.u32(15) != 0xFFFFFFFFu) return;
  sheet->AllowFlags = static_cast<std::int32_t>(body.u32(19) & model::kAllowAll);
}

}  // namespace

void addProtectionHandlers(HandlerTable& table) {
  table[kProtectRecord] = onProtect;
  table[kPasswordRecord] = onPassword;
  table[kWindowProtectRecord] = onWindowProtect;
  table[kObjectProtectRecord] = onObjectProtect;
  table[kScenarioProtectRecord] = onScenarioProtect;
  table[kFeatureHeaderRecord] = onFeatureHeader;
}

}  // namespace qvorn::biff
