// Write through the dispatch interface: the file name from the argument or the host,
// the worksheet it adds, FileFormat 7, and what a failing write leaves behind.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <set>

#include "automation_helpers.h"
#include "writer_fixture.h"

namespace qvorn::biff::testing {
namespace {

using automation::Variant;
using qvorn::testing::call;
using qvorn::testing::get;

class WriteOperationTest : public ::testing::Test {
 protected:
  std::shared_ptr<CQvornCtrl> control = std::make_shared<CQvornCtrl>();
  Variant ctrl = automation::dispatchOf(control);
  std::filesystem::path dir = qvorn::testing::scratchDir();

  Variant write(const Variant& name) { return get(ctrl, "Write", {name}); }
  static Variant path(const std::filesystem::path& p) { return Variant::bstr(text::utf8ToUtf16(p.string())); }

  void fillSheet(std::uint16_t rows) {
    control->workbook.InitContent();
    control->workbook.Worksheets.setCount(1);
    model::CCellStore& cells = control->workbook.Worksheets.at(0).Cells.store;
    for (std::uint16_t row = 0; row < rows; ++row) cells.insertNumber(row, 0, model::xlCellTypeFloat, 15, row + 0.1);
  }
  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }
};

// Runs `body` in a child process without root's right to write anywhere (as "nobody"
// when the tests run as root) and answers how the child ended: its exit status, or 128
// plus the signal that ended it.
int inUnprivilegedChild(const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(WriteOperationTest, AWorkbookWithoutSheetsGetsSheet1) {
  std::filesystem::path file = dir / "empty.xls";
  EXPECT_EQ(write(path(file)), Variant::boolean(true));
  EXPECT_EQ(control->workbook.Worksheets.size(), 1u);
  EXPECT_EQ(control->workbook.Worksheets.at(0).Name, "Sheet1");
  EXPECT_EQ(get(ctrl, "FileFormat"), Variant::ui1(7));
  EXPECT_EQ(control->workbook.FileName, file.string());
  WrittenFile written = readRecords(file);
  ASSERT_EQ(written.substreams.size(), 2u);
  Record sheet = single(written.globals(), 0x0085);
  EXPECT_EQ(sheet.utf16(8, sheet.u8(6)), u"Sheet1");
}

TEST_F(WriteOperationTest, ANumberNamesTheFileByItsText) {
  std::filesystem::current_path(dir);
  EXPECT_EQ(write(Variant::i4(42)), Variant::boolean(true));
  EXPECT_TRUE(std::filesystem::exists(dir / "42"));
  EXPECT_EQ(control->workbook.FileName, "42");
  // Surrounding white space is not part of the name.
  EXPECT_EQ(write(Variant::bstr(u"  spaced.xls\t")), Variant::boolean(true));
  EXPECT_TRUE(std::filesystem::exists(dir / "spaced.xls"));
}

TEST_F(WriteOperationTest, WithoutANameTheHostChooses) {
  host::FileDialogRequest seen;
  std::optional<std::u16string> answer;
  control->host.fileNameProvider = [&](const host::FileDialogRequest& request) {
    seen = request;
    return answer;
  };
  control->workbook.FileName = "before.xls";
  EXPECT_EQ(get(ctrl, "Write", {}), Variant::boolean(false));  // cancelled: nothing changes
  EXPECT_TRUE(seen.forWrite);
  EXPECT_EQ(seen.title, u"写 Microsoft Excel 文件");
  EXPECT_EQ(seen.defaultExtension, u"xls");
  EXPECT_EQ(control->workbook.Worksheets.size(), 0u);
  EXPECT_EQ(control->workbook.FileName, "before.xls");
  EXPECT_EQ(control->workbook.FileFormat, 0);

  answer = text::utf8ToUtf16((dir / "chosen.xls").string());
  EXPECT_EQ(write(Variant::null()), Variant::boolean(true));  // NULL converts to no name
  EXPECT_TRUE(std::filesystem::exists(dir / "chosen.xls"));
  EXPECT_EQ(control->workbook.FileName, (dir / "chosen.xls").string());
}

TEST_F(WriteOperationTest, AFileThatCannotBeCreatedAnswersFalse) {
  std::filesystem::path file = dir / "no such folder" / "book.xls";
  EXPECT_EQ(write(path(file)), Variant::boolean(false));
  EXPECT_EQ(control->workbook.FileName, file.string());
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A write the storage refuses after the file was created (here the process may not
// grow files beyond 64 KiB) ends Write with the storage error; the file named keeps its
// old content and nothing else is left beside it.
TEST_F(WriteOperationTest, AFailedWriteLeavesTheTargetAsItWas) {
  std::filesystem::path file = dir / "kept.xls";
  qvorn::testing::writeFileBytes(file, {'o', 'l', 'd'});
  fillSheet(20000);

  Variant result;
  HRESULT hr = qvorn::testing::withFileSizeLimit(64 * 1024, [&] { return call(ctrl, "Write", {path(file)}, &result); });

  EXPECT_EQ(static_cast<std::uint32_t>(hr) & 0xFFFF0000u, 0x80030000u) << std::hex << hr;  // a storage error
  EXPECT_EQ(qvorn::testing::readFileBytes(file), (Bytes{'o', 'l', 'd'}));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u);

  // The same workbook is written once the storage accepts it.
  EXPECT_EQ(write(path(file)), Variant::boolean(true));
  EXPECT_GT(std::filesystem::file_size(file), 64u * 1024);
}

// Files and folders the user may not write: Write answers FALSE and changes nothing,
// although renaming over a read-only file would only need the folder's permission.
TEST_F(WriteOperationTest, ReadOnlyTargetsAreNotReplaced) {
  // A folder under the system's temporary folder, which every user can reach (the build
  // tree may lie below a folder that only its owner can enter).
  dir = std::filesystem::temp_directory_path() / ("qvorn-read-only-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  std::filesystem::path readOnly = dir / "read-only.xls";
  qvorn::testing::writeFileBytes(readOnly, {'o', 'l', 'd'});
  ::chmod(readOnly.c_str(), 0444);
  std::filesystem::path lockedFolder = dir / "locked";
  std::filesystem::create_directory(lockedFolder);
  ::chmod(lockedFolder.c_str(), 0555);
  ::chmod(dir.c_str(), 0777);  // the child may create files beside the read-only one
  fillSheet(10);

  int ended = inUnprivilegedChild([&] {
    bool overReadOnly = write(path(readOnly)) == Variant::boolean(true);
    bool inLockedFolder = write(path(lockedFolder / "new.xls")) == Variant::boolean(true);
    bool beside = write(path(dir / "beside.xls")) == Variant::boolean(true);
    return (overReadOnly ? 1 : 0) | (inLockedFolder ? 2 : 0) | (beside ? 0 : 4);
  });
  ::chmod(lockedFolder.c_str(), 0755);
  EXPECT_EQ(ended, 0) << "1: read-only file replaced, 2: file made in a read-only folder, 4: a writable place refused";
  EXPECT_EQ(qvorn::testing::readFileBytes(readOnly), (Bytes{'o', 'l', 'd'}));
  EXPECT_TRUE(std::filesystem::is_empty(lockedFolder));
  EXPECT_EQ(listing(), (std::set<std::string>{"beside.xls", "locked", "read-only.xls"}));
  std::filesystem::remove_all(dir);
}

// A device or a pipe is never replaced by a file: Write answers FALSE and leaves it as it
// was (the command writes text formats into them itself).
TEST_F(WriteOperationTest, DevicesAndPipesAreNotReplaced) {
  std::filesystem::path pipe = dir / "pipe.xls";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  fillSheet(10);
  EXPECT_EQ(write(path(pipe)), Variant::boolean(false));
  EXPECT_EQ(get(ctrl, "WriteXLSX", {path(dir / "pipe.xls")}), Variant::boolean(false));
  EXPECT_EQ(control->lastCreateFailure(), cfb::Status::AccessDenied);
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_EQ(listing(), std::set<std::string>{"pipe.xls"});
  EXPECT_EQ(write(path("/dev/null")), Variant::boolean(false));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// A process killed in the middle of a write (here by the signal for exceeding its file
// size limit) leaves the target as it was and no other file.
TEST_F(WriteOperationTest, AnInterruptedWriteLeavesNothingBehind) {
  std::filesystem::path file = dir / "kept.xls";
  qvorn::testing::writeFileBytes(file, {'o', 'l', 'd'});
  fillSheet(20000);
  pid_t child = ::fork();
  if (child == 0) {
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    rlimit small{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_DFL);
    write(path(file));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the write was not cut off: " << status;
  EXPECT_EQ(qvorn::testing::readFileBytes(file), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(listing(), std::set<std::string>{"kept.xls"});
}

// The written file takes the place of the one it replaces with that file's permissions,
// and a symbolic link keeps naming it.
TEST_F(WriteOperationTest, ReplacingKeepsPermissionsAndLinks) {
  std::filesystem::path file = dir / "private.xls";
  qvorn::testing::writeFileBytes(file, {'o', 'l', 'd'});
  ::chmod(file.c_str(), 0600);
  std::filesystem::create_symlink("private.xls", dir / "link.xls");
  fillSheet(10);
  EXPECT_EQ(write(path(dir / "link.xls")), Variant::boolean(true));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.xls"));
  EXPECT_GT(std::filesystem::file_size(file), 3u);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(listing(), (std::set<std::string>{"link.xls", "private.xls"}));
}

}  // namespace
}  // namespace qvorn::biff::testing
