// Protection as the reader takes it from every version's records: the workbook's from the
// globals, a sheet's from its substream (the whole file's one sheet before BIFF5), and
// BIFF8's allowed actions from the protection feature's FEATHEADR.

#include "sheet_records.h"

#include "biff/protection_records.h"

namespace qvorn::biff::testing {
namespace {

Body flag(std::uint16_t value) { return Body().u16(value); }

// FEATHEADR of feature type `isf`, with `size` bytes of header data announced.
Body featureHeader(std::uint16_t isf, std::uint32_t size, std::uint32_t allowed) {
  return Body().u16(kFeatureHeaderRecord).u16(0).u32(0).u32(0).u16(isf).u8(1).u32(size).u32(allowed);
}

TEST(ProtectionReader, SheetProtectionInEveryVersion) {
  for (Version v : {kBiff2, kBiff3, kBiff4, kBiff5, kBiff8}) {
    SCOPED_TRACE(v);
    ReadBack r = readSheet(v, [&](WorkbookBuilder& b) {
      b.add(kProtectRecord, flag(1)).add(kScenarioProtectRecord, flag(1)).add(kObjectProtectRecord, flag(1));
      b.add(kPasswordRecord, flag(0xCC3D));
    });
    const model::CSheetProtection& p = r.sheet(0).Protection;
    EXPECT_EQ(std::tuple(p.ProtectContents, p.ProtectScenarios, p.ProtectDrawingObjects, p.PasswordHash),
              std::tuple(1, 1, 1, 0xCC3D));
    EXPECT_EQ(p.AllowFlags, model::CSheetProtection::kDefaultAllow);
    EXPECT_FALSE(r.workbook().Protection.isProtected());
  }
}

TEST(ProtectionReader, WorkbookProtectionFromTheGlobals) {
  for (Version v : {kBiff5, kBiff8}) {
    SCOPED_TRACE(v);
    ReadBack r = readGlobals(v, [](WorkbookBuilder& b) {
      b.add(kWindowProtectRecord, flag(1)).add(kProtectRecord, flag(1)).add(kPasswordRecord, flag(0x83AF));
    });
    const model::CWorkbookProtection& p = r.workbook().Protection;
    EXPECT_EQ(std::tuple(p.ProtectStructure, p.ProtectWindows, p.PasswordHash), std::tuple(1, 1, 0x83AF));
    EXPECT_FALSE(r.sheet(0).Protection.isProtected());
  }
  // Before BIFF5 the file is its one sheet: PROTECT protects it, WINDOWPROTECT the window.
  ReadBack old = readSheet(kBiff4, [](WorkbookBuilder& b) { b.add(kWindowProtectRecord, flag(1)).add(kProtectRecord, flag(1)); });
  EXPECT_EQ(old.workbook().Protection.ProtectWindows, 1);
  EXPECT_EQ(old.workbook().Protection.ProtectStructure, 0);
  EXPECT_EQ(old.sheet(0).Protection.ProtectContents, 1);
}

TEST(ProtectionReader, AllowedActionsFromTheProtectionFeature) {
  struct Case {
    const char* what;
    Body header;
    std::int32_t allowed;
  };
  const Case cases[] = {
      {"protection feature", featureHeader(2, 0xFFFFFFFF, 0x4C07), 0x4C07},
      {"bits past the known ones dropped", featureHeader(2, 0xFFFFFFFF, 0xFFFF0003), 0x0003},
      {"another feature type", featureHeader(3, 0xFFFFFFFF, 0x0001), model::CSheetProtection::kDefaultAllow},
      {"no header data", featureHeader(2, 0, 0x0001), model::CSheetProtection::kDefaultAllow},
      {"cut short", Body().u16(kFeatureHeaderRecord).u16(0).u32(0).u32(0).u16(2),
       model::CSheetProtection::kDefaultAllow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadBack r = readSheet(kBiff8, [&](WorkbookBuilder& b) { b.add(kProtectRecord, flag(1)).add(kFeatureHeaderRecord, c.header); });
    EXPECT_EQ(r.sheet(0).Protection.AllowFlags, c.allowed);
  }
  // BIFF5 has no such record.
  ReadBack biff5 = readSheet(kBiff5, [&](WorkbookBuilder& b) { b.add(kFeatureHeaderRecord, featureHeader(2, 0xFFFFFFFF, 1)); });
  EXPECT_EQ(biff5.sheet(0).Protection.AllowFlags, model::CSheetProtection::kDefaultAllow);
}

TEST(ProtectionReader, EmptyAndShortRecordsReadAsUnprotected) {
  ReadBack r = readSheet(kBiff8, [](WorkbookBuilder& b) { b.add(kProtectRecord, flag(0)).add(kPasswordRecord).add(kObjectProtectRecord); });
  EXPECT_EQ(r.sheet(0).Protection, model::CSheetProtection{});
}

}  // namespace
}  // namespace qvorn::biff::testing
