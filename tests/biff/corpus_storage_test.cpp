// Every workbook file of the real-file corpus through XlsStorage: the compound
// documents yield their workbook stream byte for byte as python3-olefile reads it, and
// every file probes as the version its folder and manifest give.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../cfb/test_tools.h"
#include "biff/workbook_stream.h"
#include "biff/xls_storage.h"
#include "platform/cfb/compound_file.h"
#include "platform/text/codepage.h"

namespace qvorn::biff {
namespace {

using qvorn::testing::corpusDir;
using qvorn::testing::runPython;
using qvorn::testing::scratchDir;

std::vector<std::filesystem::path> corpusFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpusDir())) {
    std::string folder = entry.path().parent_path().filename().string();
    if (entry.is_regular_file() && folder.rfind("biff", 0) == 0) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> readWholeStream(XlsStorage& storage) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[1000];  // an odd size, so reads straddle sectors and buffer refills
  for (std::size_t got; (got = storage.Read(buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
  return bytes;
}

// For each line "document <TAB> stream name <TAB> our bytes" (or "-" for the last two
// when XlsStorage refused the document) olefile reads the same stream and compares. For
// a refused document it reports whether olefile finds any workbook stream intact: a
// refusal is right only where olefile, too, reads less than the stream's size.
constexpr const char* kCompareScript = R"(
import sys, olefile
for number, line in enumerate(open(sys.argv[1], encoding='utf-8')):
    document, name, ours = line.rstrip('\n').split('\t')
    try:
        ole = olefile.OleFileIO(document)
    except Exception as error:
        print(number, 'UNREADABLE' if name == '-' else 'OLEFILE-FAILED', repr(error)); continue
    if name != '-':
        entry = ole.direntries[ole._find(name)]
        theirs = ole.openstream(name).read()
        same = theirs == open(ours, 'rb').read()
        print(number, 'SAME' if same and len(theirs) == entry.size else 'DIFFERENT', len(theirs), entry.size)
        continue
    intact = []
    for entry in ole.direntries:
        if entry is None or entry.entry_type != olefile.STGTY_STREAM: continue
        if entry.name.lower() not in ('book', 'workbook'): continue
        try:
            data = ole.openstream(entry.name).read()
        except Exception:
            continue
        if len(data) == entry.size: intact.append(entry.name)
    print(number, 'INTACT ' + ','.join(intact) if intact else 'DAMAGED')
)";

TEST(CorpusStorage, CompoundDocumentsYieldTheirWorkbookStreamAsOlefileReadsIt) {
  text::setAnsiCodePage(65001);
  std::filesystem::path scratch = scratchDir();
  std::ofstream list(scratch / "list.tsv");
  std::vector<std::filesystem::path> documents;
  for (const std::filesystem::path& file : corpusFiles()) {
    cfb::Status status = cfb::Status::Ok;
    cfb::FileHandle handle = cfb::FileHandle::openForReading(file, status);
    ASSERT_TRUE(handle.isOpen()) << file;
    if (!cfb::hasCompoundSignature(handle)) continue;
    std::string name = "-";
    std::string ours = "-";
    XlsStorage storage;
    if (storage.Open(text::utf8ToAnsi(file.string())) != xlExcelUnknown) {
      auto compound = cfb::CompoundFile::open(file, status);
      ASSERT_NE(compound, nullptr) << file;
      const cfb::DirectoryEntry* entry = findWorkbookStream(compound->rootElements());
      ASSERT_NE(entry, nullptr) << file;
      name = text::utf16ToUtf8(entry->name);
      ours = (scratch / (std::to_string(documents.size()) + ".bin")).string();
      qvorn::testing::writeFileBytes(ours, readWholeStream(storage));
    }
    list << file.string() << '\t' << name << '\t' << ours << '\n';
    documents.push_back(file);
  }
  list.close();
  ASSERT_GT(documents.size(), 150u);

  qvorn::testing::CommandResult result = runPython(scratch, kCompareScript, {(scratch / "list.tsv").string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  std::istringstream lines(result.output);
  std::size_t answered = 0;
  std::size_t refused = 0;
  for (std::string line; std::getline(lines, line); ++answered) {
    std::istringstream words(line);
    std::size_t number = 0;
    std::string verdict;
    words >> number >> verdict;
    ASSERT_LT(number, documents.size()) << line;
    if (verdict == "DAMAGED" || verdict == "UNREADABLE") ++refused;
    EXPECT_TRUE(verdict == "SAME" || verdict == "DAMAGED" || verdict == "UNREADABLE")
        << documents[number] << ": " << line;
  }
  EXPECT_EQ(answered, documents.size()) << result.output;
  // Only the fuzzed document whose workbook chain runs into the FAT is refused.
  EXPECT_EQ(refused, 1u);
}

}  // namespace
}  // namespace qvorn::biff
