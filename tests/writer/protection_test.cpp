// Protection in the BIFF8 file: the workbook's records in the globals, a protected
// sheet's records after its page setup and FEATHEADR before its EOF, each read back as
// written; an unprotected sheet gets none of them.

#include "writer_fixture.h"

#include "biff/protection_records.h"

namespace qvorn::biff::testing {
namespace {

using ProtectionWriterTest = WriterTest;

constexpr std::uint16_t kDefColWidth = 0x0055;

// Gives the index of the first match. An absent record counts as standing after all others, so an
// EXPECT_LT with it on the left fails, as records.size() is not less than any result.
std::size_t positionOf(const Records& records, std::uint16_t id) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].id == id) return i;
  }
  return records.size();
}

TEST_F(ProtectionWriterTest, WorkbookProtectionInTheGlobals) {
  addSheet();
  WrittenFile plain = write();
  EXPECT_EQ(single(plain.globals(), kProtectRecord).u16(0), 0);  // always there
  EXPECT_EQ(single(plain.globals(), kPasswordRecord).u16(0), 0);
  EXPECT_TRUE(withId(plain.globals(), kWindowProtectRecord).empty());

  // The assignment replaces the whole structure, so fields not named return to their defaults. The
  // hash is stored as given; no password is hashed here.
  book.Protection = {.ProtectStructure = 1, .ProtectWindows = 1, .PasswordHash = 0x83AF};
  WrittenFile file = write();
  EXPECT_EQ(single(file.globals(), kWindowProtectRecord).u16(0), 1);
  EXPECT_EQ(single(file.globals(), kProtectRecord).u16(0), 1);
  EXPECT_EQ(single(file.globals(), kPasswordRecord).u16(0), 0x83AF);
  // Workbook protection stays in the globals and does not make its sheets protected.
  EXPECT_TRUE(withId(file.sheet(0), kProtectRecord).empty());
}

TEST_F(ProtectionWriterTest, ProtectedSheetRecords) {
  addSheet("Open");
  // A reference into the book, so the comparisons after write() use the values the book still
  // holds.
  model::CSheetProtection& p = addSheet("Locked").Protection;
  p = {.ProtectContents = 1, .ProtectDrawingObjects = 1, .ProtectScenarios = 1, .PasswordHash = 0xCC3D,
       .AllowFlags = model::kAllowFormatCells | model::kAllowSort | model::kAllowSelectUnlockedCells};
  WrittenFile file = write();
  for (std::uint16_t id : {kProtectRecord, kObjectProtectRecord, kScenarioProtectRecord, kPasswordRecord, kFeatureHeaderRecord}) {
    EXPECT_TRUE(withId(file.sheet(0), id).empty()) << std::hex << id;
  }
  const Records& locked = file.sheet(1);
  EXPECT_EQ(single(locked, kProtectRecord).u16(0), 1);
  EXPECT_EQ(single(locked, kScenarioProtectRecord).u16(0), 1);
  EXPECT_EQ(single(locked, kObjectProtectRecord).u16(0), 1);
  EXPECT_EQ(single(locked, kPasswordRecord).u16(0), 0xCC3D);
  EXPECT_LT(positionOf(locked, kPasswordRecord), positionOf(locked, kDefColWidth));
  Record feature = single(locked, kFeatureHeaderRecord);
  // The length is 12 bytes of record header, 2 of feature type, 1 reserved, 4 of size field and 4
  // of flags, 23 in all. The reads below go up to the last byte, hence the ASSERT.
  ASSERT_EQ(feature.body.size(), 23u);
  EXPECT_EQ(feature.u16(0), kFeatureHeaderRecord);
  EXPECT_EQ(feature.u16(12), 2);  // the protection feature
  EXPECT_EQ(feature.u32(15), 0xFFFFFFFFu);
  EXPECT_EQ(feature.u32(19), static_cast<std::uint32_t>(p.AllowFlags));
  EXPECT_EQ(locked.at(locked.size() - 2).id, kFeatureHeaderRecord);  // the last before EOF

  CQvornCtrl again;
  ASSERT_TRUE(again.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string()))).ok());
  EXPECT_EQ(again.workbook.Worksheets.at(1).Protection, p);
  EXPECT_EQ(again.workbook.Worksheets.at(0).Protection, model::CSheetProtection{});
}

TEST_F(ProtectionWriterTest, AllowedActionsOfAnUnprotectedSheetKept) {
  // Flags other than the default are enough for the feature record, even with ProtectContents
  // unset, while PROTECT stays out.
  addSheet().Protection.AllowFlags = 0x4403;  // as Excel writes every sheet
  WrittenFile file = write();
  EXPECT_TRUE(withId(file.sheet(0), kProtectRecord).empty());
  EXPECT_EQ(single(file.sheet(0), kFeatureHeaderRecord).u32(19), 0x4403u);
}

TEST_F(ProtectionWriterTest, ExactTabColourAsRgb) {
  model::CTab& tab = addSheet().Tab;
  tab.ColorIndex = 40;
  tab.ExactColor = 0xF0B000;  // #00B0F0
  WrittenFile file = write();
  Record r = single(file.sheet(0), 0x0862);
  // The palette index takes the low seven bits of this field, so the mask drops the rest before
  // comparing.
  EXPECT_EQ(r.u32(16) & 0x7F, 40u);
  EXPECT_EQ(r.u32(24), 2u);  // RGB
  // The model's 0xF0B000 has blue F0 on top, then green B0 and red 00. The file adds FF as the
  // alpha byte above them, giving 0xFFF0B000.
  EXPECT_EQ(r.u32(28), 0xFFF0B000u);
  CQvornCtrl again;
  ASSERT_TRUE(again.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string()))).ok());
  EXPECT_EQ(again.workbook.Worksheets.at(0).Tab, tab);
}

}  // namespace
}  // namespace qvorn::biff::testing
