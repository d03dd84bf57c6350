// Documents written here are read by python3-olefile, which must find every stream with
// exactly the bytes written and report no defect; the test builder's documents (both
// versions, scattered chains) are read by it too, which shows the reader tests' fixtures
// are sound compound files and not just what our reader expects.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "document_builder.h"
#include "platform/cfb/compound_writer.h"
#include "platform/text/codepage.h"
#include "test_tools.h"

namespace qvorn::cfb {
namespace {

using testing::patternBytes;

// Lines "document <TAB> stream name <TAB> expected bytes"; answers one line per input
// line: SAME, or what differs. A document with any parsing defect, or whose root holds
// streams other than those listed, is reported too.
constexpr const char* kCheckScript = R"(
import sys, olefile
from collections import defaultdict
expected = defaultdict(dict)
for line in open(sys.argv[1], encoding='utf-8'):
    document, name, bytes_file = line.rstrip('\n').split('\t')
    expected[document][name] = bytes_file
for document, streams in expected.items():
    ole = olefile.OleFileIO(document, raise_defects=olefile.DEFECT_INCORRECT)
    listed = sorted('/'.join(p) for p in ole.listdir(streams=True, storages=False))
    if listed != sorted(streams):
        print(document, 'LISTS', listed); continue
    if ole.parsing_issues:
        print(document, 'ISSUES', ole.parsing_issues); continue
    for name, bytes_file in streams.items():
        data = ole.openstream(name).read()
        print(document, name, 'SAME' if data == open(bytes_file, 'rb').read() else 'DIFFERENT %d' % len(data))
)";

class OlefileCheck {
 public:
  explicit OlefileCheck(std::filesystem::path folder) : folder_(std::move(folder)), list_(folder_ / "list.tsv") {}

  void expect(const std::filesystem::path& document, std::u16string_view name, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::path file = folder_ / ("expected" + std::to_string(count_++) + ".bin");
    qvorn::testing::writeFileBytes(file, bytes);
    list_ << document.string() << '\t' << text::utf16ToUtf8(name) << '\t' << file.string() << '\n';
  }

  void run() {
    list_.close();
    qvorn::testing::CommandResult result =
        qvorn::testing::runPython(folder_, kCheckScript, {(folder_ / "list.tsv").string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::istringstream lines(result.output);
    std::size_t same = 0;
    for (std::string line; std::getline(lines, line);) {
      bool ok = line.size() > 5 && line.compare(line.size() - 5, 5, " SAME") == 0;
      EXPECT_TRUE(ok) << line;
      same += ok ? 1 : 0;
    }
    EXPECT_EQ(same, count_) << result.output;
  }

 private:
  std::filesystem::path folder_;
  std::ofstream list_;
  std::size_t count_ = 0;
};

TEST(OlefileInterop, ReadsWhatTheWriterWroteAtEverySizeBoundary) {
  std::filesystem::path folder = qvorn::testing::scratchDir();
  OlefileCheck check(folder);
  // One document per size, each holding a workbook stream of that size: empty, one
  // byte, a mini sector, one sector, the mini stream cutoff, and past the 109 FAT
  // sectors the header lists (a 7.5 MB stream needs a DIFAT sector).
  const std::vector<std::size_t> sizes = {0, 1, 64, 512, 4095, 4096, 4097, 7'500'000};
  Status status = Status::Ok;
  for (std::size_t size : sizes) {
    std::filesystem::path path = folder / ("size" + std::to_string(size) + ".xls");
    auto writer = CompoundWriter::create(path, status);
    ASSERT_NE(writer, nullptr);
    std::vector<std::uint8_t> bytes = patternBytes(size, 3);
    ASSERT_EQ(writer->createStream(u"Workbook", status)->write(bytes.data(), bytes.size()), Status::Ok);
    ASSERT_EQ(writer->commit(), Status::Ok);
    check.expect(path, u"Workbook", bytes);
  }
  // And many streams of mixed sizes in one directory.
  std::filesystem::path path = folder / "many.cfb";
  auto writer = CompoundWriter::create(path, status);
  ASSERT_NE(writer, nullptr);
  for (int i = 0; i < 23; ++i) {
    std::u16string name = u"Stream" + std::u16string(static_cast<std::size_t>(i % 4), u'_') +
                          std::u16string(1, static_cast<char16_t>(u'A' + i));
    std::vector<std::uint8_t> bytes = patternBytes(static_cast<std::size_t>(i) * 397, static_cast<std::uint8_t>(i));
    ASSERT_EQ(writer->createStream(name, status)->write(bytes.data(), bytes.size()), Status::Ok);
    check.expect(path, name, bytes);
  }
  ASSERT_EQ(writer->commit(), Status::Ok);
  check.run();
}

TEST(OlefileInterop, ReadsTheTestBuildersDocuments) {
  std::filesystem::path folder = qvorn::testing::scratchDir();
  OlefileCheck check(folder);
  for (int version : {3, 4}) {
    std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>> streams = {
        {u"Workbook", patternBytes(70000, 1)}, {u"Small", patternBytes(300, 2)}, {u"Edge", patternBytes(4096, 3)},
        {u"Tiny", patternBytes(1, 4)}};
    std::filesystem::path path = folder / ("built" + std::to_string(version) + ".cfb");
    qvorn::testing::writeFileBytes(path, testing::buildDocument(testing::documentWithStreams(version, streams)).bytes);
    for (const auto& [name, bytes] : streams) check.expect(path, name, bytes);
  }
  check.run();
}

}  // namespace
}  // namespace qvorn::cfb
