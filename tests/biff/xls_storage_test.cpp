// XlsStorage: opening with the version probe, finding the workbook stream, creating,
// reading, writing, seeking, committing and closing, and the failure answers.

#include <gtest/gtest.h>

#include <set>

#include "../cfb/document_builder.h"
#include "platform/cfb/storage_error.h"
#include "biff/xls_storage.h"
#include "platform/cfb/compound_file.h"
#include "platform/text/codepage.h"
#include "storage_fixtures.h"

namespace qvorn::biff {
namespace {

using testing::Bytes;
using testing::bofRecord;
using testing::concat;
using testing::record;
using testing::writeCompound;

const Bytes kBiff8 = concat({bofRecord(0x0600), record(0x000A, {})});
const Bytes kBiff5 = concat({bofRecord(0x0500, 3321, 1995), record(0x000A, {})});

std::string ansiPath(const std::filesystem::path& path) { return text::utf8ToAnsi(path.string()); }

Bytes readAll(XlsStorage& storage) {
  Bytes bytes;
  std::uint8_t buffer[333];
  for (std::size_t got; (got = storage.Read(buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
  return bytes;
}

std::set<std::string> folderListing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class XlsStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text::setAnsiCodePage(65001);
    folder_ = qvorn::testing::scratchDir();
  }
  std::filesystem::path folder_;
};

TEST_F(XlsStorageTest, PlainFileOpensAtItsStartWithTheVersionOfItsFirstRecord) {
  struct Case {
    Bytes bytes;
    XlExcelVersion expected;
  } cases[] = {
      {kBiff8, xlExcel97},  // a BIFF8 stream in a plain file still opens through the plain path
      {concat({record(0x0009, Bytes(4)), record(0x000A, {})}), xlExcel21},
      {concat({record(0x0409, Bytes(6)), record(0x000A, {})}), xlExcel40},
      {concat({record(0x0042, Bytes(2)), bofRecord(0x0600)}), xlExcelUnknown},
  };
  for (const Case& c : cases) {
    qvorn::testing::writeFileBytes(folder_ / "plain.xls", c.bytes);
    XlsStorage storage;
    EXPECT_EQ(storage.Open(ansiPath(folder_ / "plain.xls")), c.expected);
    EXPECT_FALSE(storage.isCompoundDocument());
    EXPECT_EQ(storage.Seek(0, 1), 0u);
    EXPECT_EQ(readAll(storage), c.bytes);
  }
}

TEST_F(XlsStorageTest, ProbeOfAShortFileTakesTheMissingBytesAsZero) {
  struct Case {
    Bytes bytes;
    XlExcelVersion expected;
  } cases[] = {
      {{}, xlExcelUnknown},
      {{0x09}, xlExcel21},
      {{0x09, 0x04}, xlExcel40},
      {{0x09, 0x08, 0x10, 0x00, 0x00, 0x06}, xlExcel97},
      {{0x09, 0x08, 0x10, 0x00, 0x00, 0x05, 0x05, 0x00, 0xF9, 0x0C}, xlExcel50},  // year 0 < 1994
      {{0x09, 0x08, 0x10, 0x00}, xlExcelUnknown},                                  // version 0
  };
  for (const Case& c : cases) {
    qvorn::testing::writeFileBytes(folder_ / "short.xls", c.bytes);
    XlsStorage storage;
    EXPECT_EQ(storage.Open(ansiPath(folder_ / "short.xls")), c.expected) << c.bytes.size() << " bytes";
    EXPECT_EQ(readAll(storage), c.bytes);
  }
  // The same inside a compound document.
  writeCompound(folder_ / "short.cfb", {{u"Workbook", {0x09, 0x08, 0x10, 0x00, 0x00, 0x06}}});
  XlsStorage storage;
  EXPECT_EQ(storage.Open(ansiPath(folder_ / "short.cfb")), xlExcel97);
}

TEST_F(XlsStorageTest, FilesThatCannotBeOpenedAnswerUnknown) {
  std::filesystem::create_directory(folder_ / "folder.xls");
  qvorn::testing::writeFileBytes(folder_ / "broken.xls", Bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0});
  for (std::string name : {ansiPath(folder_ / "missing.xls"), ansiPath(folder_ / "folder.xls"),
                           ansiPath(folder_ / "broken.xls"), std::string(), ansiPath(folder_ / "x") + '\0' + "y"}) {
    XlsStorage storage;
    EXPECT_EQ(storage.Open(name), xlExcelUnknown) << name;
    std::uint8_t byte = 0;
    EXPECT_EQ(storage.Read(&byte, 1), 0u);
    EXPECT_EQ(storage.Seek(5, 0), 0u);
    EXPECT_EQ(storage.Write(&byte, 1), 0u);
  }
}

TEST_F(XlsStorageTest, FindsTheWorkbookStreamByWholeNameWithoutRegardToCase) {
  struct Case {
    std::vector<std::pair<std::u16string, Bytes>> streams;
    XlExcelVersion expected;
  } cases[] = {
      {{{u"Workbook", kBiff8}}, xlExcel97},
      {{{u"Book", kBiff5}}, xlExcel50},
      // Real producers write these; the format compares names without regard to case.
      {{{u"WORKBOOK", kBiff8}}, xlExcel97},
      {{{u"workbook", kBiff8}}, xlExcel97},
      {{{u"BOOK", kBiff8}}, xlExcel97},
      {{{u"bOoK", kBiff5}}, xlExcel50},
      // Whole names only.
      {{{u"Workbook1", kBiff8}}, xlExcelUnknown},
      {{{u"Books", kBiff8}}, xlExcelUnknown},
      {{{u"\xFF37orkbook", kBiff8}}, xlExcelUnknown},  // a full-width W is not a W
      {{{u"\x05SummaryInformation", kBiff8}}, xlExcelUnknown},
      {{}, xlExcelUnknown},
      // With both, "Workbook", though the storage lists the shorter "Book" first.
      {{{u"Workbook", kBiff8}, {u"Book", kBiff5}}, xlExcel97},
      {{{u"Book", kBiff5}, {u"WorkBook", kBiff8}}, xlExcel97},
      {{{u"BOOK", kBiff5}, {u"Workbook1", kBiff8}}, xlExcel50},
      {{{u"Workbook", kBiff8}, {u"Other", kBiff5}}, xlExcel97},
  };
  for (const Case& c : cases) {
    writeCompound(folder_ / "doc.xls", c.streams);
    XlsStorage storage;
    EXPECT_EQ(storage.Open(ansiPath(folder_ / "doc.xls")), c.expected)
        << (c.streams.empty() ? "no streams" : text::utf16ToUtf8(c.streams[0].first));
    if (c.expected != xlExcelUnknown) {
      EXPECT_TRUE(storage.isCompoundDocument());
      EXPECT_EQ(storage.Seek(0, 1), 0u);  // the probe read a clone
      EXPECT_EQ(readAll(storage), c.expected == xlExcel97 ? kBiff8 : kBiff5);
    }
  }
}

TEST_F(XlsStorageTest, WorkbookWinsWhereverItIsListedAndStoragesDoNotCount) {
  // A directory whose tree lists "Workbook" before "Book", and a storage named "Book".
  cfb::testing::DocumentPlan plan;
  plan.contents = {kBiff8, kBiff5};
  plan.entries = {cfb::testing::EntryPlan{u"Root Entry", 5, cfb::kNoStream, cfb::kNoStream, 3},
                  cfb::testing::EntryPlan{u"Workbook", 2, cfb::kNoStream, 2, cfb::kNoStream, 0},
                  cfb::testing::EntryPlan{u"Book", 2, cfb::kNoStream, cfb::kNoStream, cfb::kNoStream, 1},
                  cfb::testing::EntryPlan{u"Book", 1, cfb::kNoStream, 1}};
  qvorn::testing::writeFileBytes(folder_ / "order.xls", cfb::testing::buildDocument(plan).bytes);
  XlsStorage storage;
  EXPECT_EQ(storage.Open(ansiPath(folder_ / "order.xls")), xlExcel97);
  EXPECT_EQ(readAll(storage), kBiff8);
}

TEST_F(XlsStorageTest, CreateNamesTheStreamByFormat) {
  struct Case {
    int format;
    const char16_t* stream;  // null: nothing is created
  } cases[] = {{0, nullptr}, {3, nullptr}, {4, u"Book"}, {5, u"Workbook"}, {6, u"Workbook"}, {7, u"Workbook"}, {8, u"Workbook"}};
  for (const Case& c : cases) {
    std::filesystem::path path = folder_ / ("f" + std::to_string(c.format) + ".xls");
    XlsStorage storage;
    EXPECT_EQ(storage.Create(ansiPath(path), c.format), c.stream != nullptr);
    if (c.stream == nullptr) {
      EXPECT_TRUE(folderListing(folder_).empty());
      continue;
    }
    EXPECT_EQ(storage.Write(kBiff8.data(), kBiff8.size()), kBiff8.size());
    storage.Commit();
    storage.Close();
    cfb::Status status = cfb::Status::Ok;
    auto file = cfb::CompoundFile::open(path, status);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->rootElements().size(), 1u);  // no other element: no summary streams
    EXPECT_EQ(file->rootElements()[0].name, c.stream);
    EXPECT_EQ(storage.Open(ansiPath(path)), xlExcel97);
    EXPECT_EQ(readAll(storage), kBiff8);
  }
}

TEST_F(XlsStorageTest, CreateFailsWhereNoFileCanBeMade) {
  std::filesystem::create_directory(folder_ / "taken.xls");
  XlsStorage storage;
  EXPECT_FALSE(storage.Create(ansiPath(folder_ / "missing" / "a.xls"), 7));
  EXPECT_FALSE(storage.Create(ansiPath(folder_ / "taken.xls"), 7));
  EXPECT_FALSE(storage.Create("", 7));
  EXPECT_EQ(folderListing(folder_), std::set<std::string>{"taken.xls"});
}

TEST_F(XlsStorageTest, WritingSeekingAndReadingBackBeforeCommit) {
  XlsStorage storage;
  ASSERT_TRUE(storage.Create(ansiPath(folder_ / "w.xls"), 7));
  EXPECT_EQ(storage.WriteHeader(0x0809, 0x0010), 4u);
  const std::uint8_t body[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(storage.Write(body, sizeof body), sizeof body);
  EXPECT_EQ(storage.Seek(0, 1), 10u);
  EXPECT_EQ(storage.Seek(-3, 2), 7u);
  EXPECT_EQ(storage.Seek(1, 1), 8u);
  EXPECT_EQ(storage.Seek(2, 7), 8u);    // an unknown origin moves nothing
  EXPECT_EQ(storage.Seek(-20, 1), 8u);  // nor does a target before the start
  EXPECT_EQ(storage.Seek(0, 0), 0u);
  std::uint8_t header[4];
  EXPECT_EQ(storage.ReadHeader(header), 4u);
  EXPECT_EQ(Bytes(header, header + 4), (Bytes{0x09, 0x08, 0x10, 0x00}));
  EXPECT_EQ(readAll(storage), Bytes(body, body + sizeof body));
}

TEST_F(XlsStorageTest, CloseWithoutCommitLeavesTheOldFile) {
  std::filesystem::path path = folder_ / "keep.xls";
  qvorn::testing::writeFileBytes(path, kBiff5);
  {
    XlsStorage storage;
    ASSERT_TRUE(storage.Create(ansiPath(path), 7));
    storage.Write(kBiff8.data(), kBiff8.size());
  }  // destroyed: closed without commit
  XlsStorage storage;
  ASSERT_TRUE(storage.Create(ansiPath(path), 7));
  storage.Write(kBiff8.data(), kBiff8.size());
  storage.Close();
  EXPECT_EQ(qvorn::testing::readFileBytes(path), kBiff5);
  EXPECT_EQ(folderListing(folder_), std::set<std::string>{"keep.xls"});
  // Opening another file with the same object abandons what it was writing, too.
  ASSERT_TRUE(storage.Create(ansiPath(path), 7));
  storage.Write(kBiff8.data(), kBiff8.size());
  EXPECT_EQ(storage.Open(ansiPath(path)), xlExcel50);
  storage.Close();
  EXPECT_EQ(folderListing(folder_), std::set<std::string>{"keep.xls"});
}

TEST_F(XlsStorageTest, WriteFailuresRaiseTheStorageError) {
  // Writing to a stream opened for reading.
  writeCompound(folder_ / "r.xls", {{u"Workbook", kBiff8}});
  XlsStorage reading;
  ASSERT_EQ(reading.Open(ansiPath(folder_ / "r.xls")), xlExcel97);
  try {
    reading.Write(kBiff8.data(), 4);
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.code(), cfb::STG_E_ACCESSDENIED);
  }
  reading.Commit();  // a reading pass has nothing to commit

  // Beyond the largest stream the format holds.
  XlsStorage writing;
  ASSERT_TRUE(writing.Create(ansiPath(folder_ / "big.xls"), 7));
  writing.Seek(std::int64_t{1} << 31, 0);
  try {
    writing.Write(kBiff8.data(), 4);
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.code(), cfb::STG_E_DOCFILETOOLARGE);
  }

  // A commit that cannot replace the target reports it instead of passing for success.
  ASSERT_TRUE(writing.Create(ansiPath(folder_ / "late.xls"), 7));
  writing.Write(kBiff8.data(), kBiff8.size());
  std::filesystem::create_directory(folder_ / "late.xls");
  EXPECT_THROW(writing.Commit(), AutomationError);
}

TEST_F(XlsStorageTest, WriteToAPlainFileAnswersTheCountAndChangesNothing) {
  qvorn::testing::writeFileBytes(folder_ / "plain.xls", kBiff8);
  XlsStorage storage;
  ASSERT_EQ(storage.Open(ansiPath(folder_ / "plain.xls")), xlExcel97);
  EXPECT_EQ(storage.Write(kBiff5.data(), kBiff5.size()), kBiff5.size());
  storage.Close();
  EXPECT_EQ(qvorn::testing::readFileBytes(folder_ / "plain.xls"), kBiff8);
}

TEST_F(XlsStorageTest, FileNamesAreSystemAnsiText) {
  ASSERT_TRUE(text::setAnsiCodePage(936));  // the bytes below are GBK
  std::filesystem::path path = folder_ / text::utf16ToUtf8(u"工作簿.xls");
  qvorn::testing::writeFileBytes(path, kBiff8);
  XlsStorage storage;
  std::string ansi = text::utf8ToAnsi(path.string());
  ASSERT_NE(ansi.find("\xB9\xA4"), std::string::npos);  // GBK bytes of the first character
  EXPECT_EQ(storage.Open(ansi), xlExcel97);
}

}  // namespace
}  // namespace qvorn::biff
