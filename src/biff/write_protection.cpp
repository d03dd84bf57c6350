// Protection records: the workbook's WINDOWPROTECT, PROTECT and PASSWORD in the globals;
// a protected sheet's PROTECT, SCENPROTECT, OBJPROTECT and PASSWORD; FEATHEADR with the
// actions a protected sheet still allows.

#include "biff/protection_records.h"
#include "biff/writer_context.h"

namespace qvorn::biff {

namespace {

std::uint16_t verifier(std::int32_t hash) { return static_cast<std::uint16_t>(hash & 0xFFFF); }

}  // namespace

void writeWorkbookProtection(WriterContext& c) {
  const model::CWorkbookProtection& p = c.workbook.Protection;
  if (p.ProtectWindows != 0) c.write16(kWindowProtectRecord, 1);
  c.writeFlag(kProtectRecord, p.ProtectStructure);
  c.write16(kPasswordRecord, verifier(p.PasswordHash));
}

void writeSheetProtection(WriterContext& c) {
  const model::CSheetProtection& p = c.sheet().Protection;
  if (!p.isProtected()) return;
  c.write16(kProtectRecord, 1);
  if (p.ProtectScenarios != 0) c.write16(kScenarioProtectRecord, 1);
  if (p.ProtectDrawingObjects != 0) c.write16(kObjectProtectRecord, 1);
  if (p.PasswordHash != 0) c.write16(kPasswordRecord, verifier(p.PasswordHash));
}

void writeSheetFeatures(WriterContext& c) {
  // Excel keeps the allowed actions of a sheet it does not protect too, for when it is.
  const model::CSheetProtection& p = c.sheet().Protection;
  if (!p.isProtected() && p.AllowFlags == model::CSheetProtection::kDefaultAllow) return;
  c.body()
      .u16(kFeatureHeaderRecord)
      .u16(0)
      .u32(0)
      .u32(0)
      .u16(kProtectionFeature)
      .u8(1)
      .u32(0xFFFFFFFFu)
      .u32(static_cast<std::uint32_t>(p.AllowFlags & model::kAllowAll));
  c.write(kFeatureHeaderRecord);
}

}  // namespace qvorn::biff
