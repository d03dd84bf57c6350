// Encrypted workbooks: the password rules (built-in first, then the caller's), the
// failures that leave nothing read, FILEPASS records that are damaged or unknown, and
// streams that end inside an encrypted record. The corpus files and the peers'
// decryption are checked by tests/python/test_encryption.py.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "biff/encrypted_records.h"
#include "biff/record_cipher.h"
#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

using automation::Variant;

// Where record `n` (from 0) of a stream starts.
std::size_t recordStart(const Bytes& stream, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at += 4 + cfb::load16(stream.data() + at + 2);
  return at;
}

// The test's scratch folder, emptied once per test.
std::filesystem::path scratch(const char* name) {
  static std::string emptiedFor;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string current = std::string(test->test_suite_name()) + "." + test->name();
  static std::filesystem::path folder;
  if (current != emptiedFor) {
    folder = qvorn::testing::scratchDir();
    emptiedFor = current;
  }
  return folder / name;
}

Variant nameOf(const std::filesystem::path& path) {
  return Variant::bstr(text::ansiToUtf16(text::utf8ToAnsi(path.string())));
}

ReadBack readWith(const std::filesystem::path& path, std::optional<std::u16string> password) {
  ReadBack back;
  if (password) back.control->setPassword(*password);
  back.result = back.control->Read(nameOf(path));
  return back;
}

// A two-sheet workbook with numbers and shared strings, written with the password.
std::filesystem::path writeEncrypted(const char* name, std::u16string_view password) {
  CQvornCtrl control;
  for (const char* sheetName : {"First", "Second"}) {
    model::CWorksheet sheet;
    sheet.Name = sheetName;
    control.workbook.Worksheets.append(std::move(sheet));
  }
  model::CCellStore& cells = control.workbook.Worksheets.at(1).Cells.store;
  for (std::uint16_t row = 0; row < 300; ++row) {
    cells.insertNumber(row, 0, model::xlCellTypeFloat, 15, row * 1.5);
    std::uint32_t text = control.workbook.strings().findOrAdd("row " + std::to_string(row));
    cells.insertScalar(row, 1, model::xlCellTypeString, 15, automation::VT_UI4, text);
  }
  std::filesystem::path path = scratch(name);
  control.setPassword(password);
  EXPECT_TRUE(control.Write(nameOf(path)));
  return path;
}

void expectContent(ReadBack& r) {
  ASSERT_TRUE(r.result.ok()) << static_cast<int>(r.result.outcome);
  ASSERT_EQ(r.workbook().Worksheets.size(), 2u);
  EXPECT_EQ(r.sheet(0).Name, "First");
  EXPECT_EQ(r.sheet(1).Name, "Second");
  const model::CCellStore& cells = r.sheet(1).Cells.store;
  EXPECT_EQ(cells.cellCount(), 600u);
  EXPECT_EQ(cells.lookup(299, 0)->value(), Variant::r8(299 * 1.5));
  EXPECT_EQ(r.text(static_cast<std::uint32_t>(cells.lookup(123, 1)->value().ui4())), "row 123");
}

void expectNothingRead(ReadBack& r, const std::filesystem::path& path) {
  EXPECT_EQ(r.workbook().Worksheets.size(), 0u);
  EXPECT_EQ(r.workbook().strings().size(), 0u);
  EXPECT_EQ(r.workbook().CellFormats.size(), 0u);
  EXPECT_FALSE(r.workbook().Encryption.encrypted());
  EXPECT_EQ(text::ansiToUtf8(r.workbook().FileName), path.string());
}

TEST(Encryption, WrittenWorkbookOpensOnlyWithItsPassword) {
  text::setAnsiCodePage(65001);
  std::filesystem::path path = writeEncrypted("locked.xls", u"Ge\u00E4ndert \u5BC6\u7801");
  ReadBack right = readWith(path, u"Ge\u00E4ndert \u5BC6\u7801");
  expectContent(right);
  EXPECT_EQ(right.workbook().Encryption,
            (model::WorkbookEncryption{model::EncryptionScheme::Rc4CryptoApi, 128, false, {}, {}}));

  ReadBack wrong = readWith(path, u"geändert 密码");
  EXPECT_EQ(wrong.result.outcome, ReadOutcome::WrongPassword);
  expectNothingRead(wrong, path);
  ReadBack none = readWith(path, std::nullopt);
  EXPECT_EQ(none.result.outcome, ReadOutcome::PasswordRequired);
  expectNothingRead(none, path);
}

TEST(Encryption, PasswordIsUsedUpByOneReadAndWritingAgainIsPlain) {
  text::setAnsiCodePage(65001);
  std::filesystem::path path = writeEncrypted("once.xls", u"pw");
  CQvornCtrl control;
  control.setPassword(u"pw");
  ASSERT_TRUE(control.Read(nameOf(path)).ok());
  EXPECT_EQ(control.Read(nameOf(path)).outcome, ReadOutcome::PasswordRequired);
  control.setPassword(u"pw");
  ASSERT_TRUE(control.Read(nameOf(path)).ok());
  std::filesystem::path plain = scratch("plain.xls");
  ASSERT_TRUE(control.Write(nameOf(plain)));  // the password was used up by the read
  ReadBack again = readWith(plain, std::nullopt);
  expectContent(again);
  EXPECT_FALSE(again.workbook().Encryption.encrypted());
}

TEST(Encryption, BuiltInPasswordOpensWithoutAskingAndIsASetting) {
  text::setAnsiCodePage(65001);
  std::filesystem::path byDefault = writeEncrypted("default.xls", u"VelvetSweatshop");
  ReadBack r = readWith(byDefault, std::nullopt);
  expectContent(r);
  EXPECT_TRUE(r.workbook().Encryption.defaultPassword);
  ReadBack withOther = readWith(byDefault, u"something else");  // the built-in one is tried first
  expectContent(withOther);

  std::filesystem::path house = writeEncrypted("house.xls", u"house key");
  ::setenv("QVORN_DEFAULT_PASSWORD", "house key", 1);
  ReadBack housed = readWith(house, std::nullopt);
  ReadBack velvet = readWith(byDefault, std::nullopt);
  ::setenv("QVORN_DEFAULT_PASSWORD", "", 1);  // no built-in password at all
  ReadBack bare = readWith(byDefault, std::nullopt);
  ::unsetenv("QVORN_DEFAULT_PASSWORD");
  expectContent(housed);
  EXPECT_EQ(velvet.result.outcome, ReadOutcome::PasswordRequired);
  EXPECT_EQ(bare.result.outcome, ReadOutcome::PasswordRequired);
}

TEST(Encryption, EachWriteTakesAFreshSalt) {
  std::filesystem::path a = writeEncrypted("a.xls", u"same");
  std::filesystem::path b = writeEncrypted("b.xls", u"same");
  EXPECT_NE(qvorn::testing::readFileBytes(a), qvorn::testing::readFileBytes(b));
}

// Streams of some megabytes are decrypted by worker threads while the reader reads.
TEST(Encryption, LargeStreamDecryptedWhileItIsReadKeepsEveryValue) {
  CQvornCtrl control;
  for (int s = 0; s < 3; ++s) {
    model::CWorksheet sheet;
    sheet.Name = "S" + std::to_string(s);
    model::CCellStore& cells = control.workbook.Worksheets.at(control.workbook.Worksheets.append(std::move(sheet))).Cells.store;
    for (std::uint16_t row = 0; row < 20000; ++row) {
      for (std::uint8_t col = 0; col < 4; ++col) cells.insertNumber(row, col, model::xlCellTypeFloat, 15, s * 1e6 + row * 4 + col + 0.5);
    }
  }
  std::filesystem::path path = scratch("large.xls");
  control.setPassword(u"large");
  ASSERT_TRUE(control.Write(nameOf(path)));
  ASSERT_GT(std::filesystem::file_size(path), 3u << 20);  // past the size decrypted without threads
  ReadBack r = readWith(path, u"large");
  ASSERT_TRUE(r.result.ok());
  ASSERT_EQ(r.workbook().Worksheets.size(), 3u);
  for (int s = 0; s < 3; ++s) {
    const model::CCellStore& cells = r.sheet(static_cast<std::size_t>(s)).Cells.store;
    ASSERT_EQ(cells.cellCount(), 80000u);
    std::size_t wrong = 0;
    for (const auto& cell : cells) {
      if (cell.value() != Variant::r8(s * 1e6 + cell.row() * 4 + cell.col() + 0.5)) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << s;
  }
}

// FILEPASS bodies that name no scheme we can open, each with what the result says.
TEST(Encryption, DamagedAndUnknownFilePassRecordsAreTheirOwnFailures) {
  struct Case {
    const char* name;
    Version version;
    Body filePass;
    ReadOutcome outcome;
    const char* problem;
  };
  Body rc4Unknown = Body().u16(1).u16(5).u16(1);
  for (int i = 0; i < 48; ++i) rc4Unknown.u8(0);
  Body aes = Body().u16(1).u16(4).u16(2).u32(0x24).u32(32);
  aes.u32(0x24).u32(0).u32(0x660E).u32(0x8004).u32(128).u32(0x18).u32(0).u32(0);
  aes.u32(16);
  for (int i = 0; i < 32; ++i) aes.u8(0);
  aes.u32(20);
  for (int i = 0; i < 20; ++i) aes.u8(0);
  Body cryptoApiShort = Body().u16(1).u16(4).u16(2).u32(0x24).u32(200);
  const Case cases[] = {
      {"no body", kBiff8, Body(), ReadOutcome::DamagedEncryption, "a FILEPASS record cut short"},
      {"RC4 without its version", kBiff8, Body().u16(1).u16(1), ReadOutcome::DamagedEncryption,
       "a FILEPASS record cut short (RC4)"},
      {"RC4 without its verifier", kBiff8, Body().u16(1).u16(1).u16(1).u32(0), ReadOutcome::DamagedEncryption,
       "a FILEPASS record cut short (RC4)"},
      {"CryptoAPI header longer than the record", kBiff8, cryptoApiShort, ReadOutcome::DamagedEncryption,
       "a FILEPASS record cut short (RC4 CryptoAPI)"},
      {"XOR without its verifier", kBiff8, Body().u16(0).u16(7), ReadOutcome::DamagedEncryption,
       "a FILEPASS record cut short (XOR obfuscation)"},
      {"BIFF5 XOR cut short", kBiff5, Body().u16(7), ReadOutcome::DamagedEncryption,
       "a FILEPASS record cut short (XOR obfuscation)"},
      {"BIFF4", kBiff4, Body().u16(7).u16(9), ReadOutcome::UnsupportedEncryption,
       "the encryption of a BIFF2 to BIFF4 workbook"},
      {"unknown type", kBiff8, Body().u16(2).u16(1).u16(1), ReadOutcome::UnsupportedEncryption, "encryption type 2"},
      {"unknown RC4 version", kBiff8, rc4Unknown, ReadOutcome::UnsupportedEncryption,
       "RC4 encryption header version 5.1"},
      {"AES in an RC4 header", kBiff8, aes, ReadOutcome::UnsupportedEncryption,
       "RC4 CryptoAPI with cipher 0x660E and hash 0x8004"},
  };
  for (const Case& c : cases) {
    WorkbookBuilder b(c.version);
    b.bof(0x0005).add(0x002F, c.filePass).boundSheet(u"S").eof().bof(0x0010).number(0, 0, 1).eof();
    ReadBack r = readBuilt(b);
    EXPECT_EQ(r.result.outcome, c.outcome) << c.name;
    EXPECT_EQ(r.result.encryptionProblem, c.problem) << c.name;
    EXPECT_EQ(r.workbook().Worksheets.size(), 0u) << c.name;
  }
}

// An encrypted stream built record by record, then cut: inside a record's body, inside
// a header, right after FILEPASS. Each reads exactly what the same stream in clear, cut
// at the same place, reads: what lies before the cut, never noise.
TEST(Encryption, StreamCutShortInsideAnEncryptedRecordReadsAsTheClearOneWould) {
  std::optional<NewEncryption> encryption = newCryptoApiEncryption(u"cut");
  ASSERT_TRUE(encryption);
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).add(0x002F, Body{encryption->filePassBody}).boundSheet(u"Cut").eof();
  std::size_t sheetStart = b.stream().size();
  b.bof(0x0010);
  for (std::uint16_t row = 0; row < 200; ++row) b.number(row, 0, row + 0.25);
  b.eof();
  Bytes clear = b.stream();
  std::size_t filePassEnd = recordStart(clear, 2);
  cfb::store32(clear.data() + filePassEnd + 4, static_cast<std::uint32_t>(sheetStart));  // the BOUNDSHEET offset
  Bytes sealed = clear;
  std::span<std::uint8_t> rest(sealed.data() + filePassEnd, sealed.size() - filePassEnd);
  transformRecords(*encryption->cipher, CipherDirection::Encrypt, filePassEnd, rest, true);

  auto cells = [](ReadBack& r) {
    std::vector<std::pair<int, Variant>> out;
    if (r.workbook().Worksheets.size() != 1) return out;
    for (const auto& cell : r.sheet(0).Cells.store) out.emplace_back(cell.row(), cell.value());
    return out;
  };
  std::size_t numberRecord = 4 + 14;
  std::size_t firstCell = recordStart(clear, 5);
  for (std::size_t keep : {sealed.size(), firstCell + 50 * numberRecord + 9, firstCell + 70 * numberRecord + 2,
                           firstCell, filePassEnd + 3}) {
    auto cut = [&](const Bytes& stream, const char* name) {
      std::filesystem::path path = scratch(name);
      writeCompound(path, {{u"Workbook", Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(keep))}});
      return path;
    };
    ReadBack r = readWith(cut(sealed, "sealed.xls"), u"cut");
    ASSERT_TRUE(r.result.ok()) << keep;
    Bytes plain = clear;  // the same stream without its FILEPASS: the BOUNDSHEET offset stays right
    std::fill(plain.begin() + static_cast<std::ptrdiff_t>(recordStart(clear, 1)),
              plain.begin() + static_cast<std::ptrdiff_t>(filePassEnd), 0);
    cfb::store16(plain.data() + recordStart(clear, 1), 0x0035);  // an ignored record in FILEPASS's place
    cfb::store16(plain.data() + recordStart(clear, 1) + 2, static_cast<std::uint16_t>(filePassEnd - recordStart(clear, 1) - 4));
    ReadBack expected = readWith(cut(plain, "plain.xls"), std::nullopt);
    ASSERT_TRUE(expected.result.ok()) << keep;
    EXPECT_EQ(r.workbook().Worksheets.size(), expected.workbook().Worksheets.size()) << keep;
    if (keep > sheetStart) {
      EXPECT_EQ(r.sheet(0).Name, "Cut");
    }
    EXPECT_EQ(cells(r), cells(expected)) << keep;
  }
}

// Decrypting record by record at any split gives the same bytes as decrypting at once:
// the key stream depends on the offset only.
TEST(Encryption, KeyStreamFollowsTheStreamOffset) {
  std::optional<NewEncryption> encryption = newCryptoApiEncryption(u"offsets");
  ASSERT_TRUE(encryption);
  Bytes stream;
  for (int i = 0; i < 400; ++i) {
    Bytes body(static_cast<std::size_t>(i * 7 % 300), static_cast<std::uint8_t>(i));
    Bytes r = record(static_cast<std::uint16_t>(0x0203), body);
    stream.insert(stream.end(), r.begin(), r.end());
  }
  Bytes whole = stream;
  transformRecords(*encryption->cipher, CipherDirection::Encrypt, 100, whole, true);
  EXPECT_NE(whole, stream);
  Bytes pieces = whole;
  std::size_t at = 0;
  while (at < pieces.size()) {  // chunks of about 3000 bytes, each a run of whole records
    std::size_t end = std::min(pieces.size(), at + 3000);
    std::size_t done = transformRecords(*encryption->cipher, CipherDirection::Decrypt, 100 + at,
                                        {pieces.data() + at, end - at}, end == pieces.size());
    ASSERT_GT(done, 0u);
    at += done;
  }
  EXPECT_EQ(pieces, stream);
}

}  // namespace
}  // namespace qvorn::biff::testing
