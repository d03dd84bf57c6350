// Every allocation may fail: real files read, and written as BIFF8, .xlsx and SpreadsheetML,
// with the N-th allocation of the operation failing, for N = 1, 2, 3 ... and then for N
// spread over all of them. Each failing run must end cleanly (E_OUTOFMEMORY from the
// control, or the method's answer of failure), the workbook empty after a failed read,
// and the target of a failed write as it was; under the sanitizers nothing may leak. The reader's sheet threads and the
// writers' threads are on, so failures on workers are among them.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../cfb/test_tools.h"
#include "automation_helpers.h"
#include "control/qvorn_ctrl.h"
#include "failing_allocator.h"
#include "platform/automation/hresult.h"
#include "platform/cfb/storage_error.h"
#include "platform/text/codepage.h"
#include "read_digest.h"

namespace qvorn::testing {
namespace {

struct CorpusCase {
  const char* path;  // under the corpus
  const char* password;
  bool package = false;  // under the .xlsx corpus
};

const CorpusCase kCases[] = {
    {"biff2/edr__as3xls_BIFF2.xls", ""},
    {"biff5/calamine__biff5_write.xls", ""},
    {"biff5/deb-libspreadsheet-parseexcel-perl__Test95J.xls", ""},  // 8-bit texts of code page 932 (iconv)
    {"biff8/parseexcel__long_string8.xls", ""},  // strings over CONTINUE records
    {"biff8/xlrd__formula_test_sjmachin.xls", ""},  // formulas
    {"biff8/poi__password.xls", "password"},
    {"xlrd__sample.xlsx", "", true},  // shared strings, styles, comments
    {"calamine__shared_formula_simple.xlsx", "", true},  // shared formulas
};

std::filesystem::path casePath(const CorpusCase& c) { return (c.package ? corpusXlsxDir() : corpusDir()) / c.path; }

// Every N up to 500 (all of a read's allocations), then 150 more spread evenly up to TOTAL
// (a write's; a few past it, as the count varies with the threads).
std::vector<std::uint64_t> failurePoints(std::uint64_t total) {
  constexpr std::uint64_t kEvery = 500, kSpread = 150;
  std::vector<std::uint64_t> points;
  for (std::uint64_t n = 1; n <= total + 10 && n <= kEvery; ++n) points.push_back(n);
  for (std::uint64_t step = 1; step <= kSpread && total > kEvery; ++step) {
    points.push_back(kEvery + (total - kEvery) * step / kSpread);
  }
  return points;
}

std::shared_ptr<CQvornCtrl> readControl(const std::filesystem::path& path, const char* password, bool expectRead) {
  auto control = std::make_shared<CQvornCtrl>();
  control->readThreads = 3;
  control->xlsxThreads = 3;
  if (*password) control->setPassword(text::utf8ToUtf16(password));
  if (expectRead) {
    Variant ctrl = automation::dispatchOf(control);
    Variant done;
    EXPECT_EQ(call(ctrl, "Read", {Variant::bstr(text::utf8ToUtf16(path.string()))}, &done), S_OK);
    EXPECT_EQ(done, Variant::boolean(true)) << path;
  }
  return control;
}

std::shared_ptr<CQvornCtrl> readControl(const CorpusCase& c, bool expectRead) {
  return readControl(casePath(c), c.password, expectRead);
}

// How a run with a failing allocation ended: E_OUTOFMEMORY (the storage layer's code
// for it included), the method's own answer of failure (false), which some layers give
// for a resource they could not get, or done (a layer that could do without).
enum class Ending { OutOfMemory, Refused, Done, Other };

Ending endingOf(HRESULT status, const Variant& result) {
  if (status == E_OUTOFMEMORY || status == cfb::STG_E_INSUFFICIENTMEMORY) return Ending::OutOfMemory;
  if (status != S_OK) return Ending::Other;
  return result == Variant::boolean(false) ? Ending::Refused : Ending::Done;
}

// Invokes METHOD of CONTROL with ARGS, the allocations of the invocation alone counted
// and the N-th failing (0: none); answers how it ended, the count in COUNTED.
Ending invokeFailing(const std::shared_ptr<CQvornCtrl>& control, const std::string& method,
                     const std::vector<Variant>& args, std::uint64_t n, std::uint64_t* counted = nullptr) {
  Variant ctrl = automation::dispatchOf(control);
  automation::Dispatch& dispatch = dispatchOf(ctrl);
  automation::DispId id = dispatch.idOfName(method);
  Variant result;
  HRESULT status = S_OK;
  std::uint64_t total = 0;
  // On a thread of its own, so that what a thread makes on first use (its text converters)
  // is made, and may fail, within the operation each time.
  std::thread([&] {
    armAllocationFailure(n);
    status = dispatch.invoke(id, automation::DISPATCH_METHOD, args, &result, nullptr);
    total = disarmAllocationFailure();
  }).join();
  if (counted) *counted = total;
  return endingOf(status, result);
}

// The places whose allocation was made to fail, over the whole program; their number is
// printed at its end.
std::set<std::uint64_t>& sitesFailed() {
  static std::set<std::uint64_t> sites;
  return sites;
}

class SitesReport : public ::testing::Environment {
 public:
  void TearDown() override {
    std::printf("allocation failures: %zu places (call paths seven deep)%s\n", sitesFailed().size(),
                mallocFails() ? ", malloc included" : ", operator new alone");
  }
};
const auto* const kSitesReport = ::testing::AddGlobalTestEnvironment(new SitesReport);

class AllocationFailure : public ::testing::TestWithParam<CorpusCase> {};

// A failed read leaves an empty workbook; a read that did without the allocation, the
// whole of it.
void checkRead(const std::filesystem::path& path, const char* password) {
  const std::vector<Variant> name{Variant::bstr(text::utf8ToUtf16(path.string()))};
  std::uint64_t total = 0;
  auto reference = readControl(path, password, false);
  ASSERT_EQ(invokeFailing(reference, "Read", name, 0, &total), Ending::Done);
  const std::string whole = readDigest(*reference);
  std::size_t failures = 0;
  for (std::uint64_t n : failurePoints(total)) {
    auto control = readControl(path, password, false);
    Ending ending = invokeFailing(control, "Read", name, n);
    if (!allocationFailed()) continue;  // a count that varies with the threads' timing
    ++failures;
    sitesFailed().insert(failedSite());
    std::string where = path.filename().string() + " N=" + std::to_string(n);
    EXPECT_NE(ending, Ending::Other) << where;
    if (ending == Ending::Done) {
      EXPECT_EQ(readDigest(*control), whole) << where;
    } else {
      EXPECT_EQ(control->workbook.Worksheets.size(), 0u) << where;
      EXPECT_EQ(control->workbook.strings().size(), 0u) << where;
    }
    if (::testing::Test::HasFailure()) break;
  }
  ::testing::Test::RecordProperty("allocations", static_cast<int>(total));
  ::testing::Test::RecordProperty("failures", static_cast<int>(failures));
  EXPECT_GT(failures, 0u);
}

TEST_P(AllocationFailure, ReadEndsCleanlyWithTheWholeWorkbookOrNone) {
  checkRead(casePath(GetParam()), GetParam().password);
}

// Password-protected packages: the EncryptionInfo, the key, the decryption (on worker
// threads: readThreads is 3) and then the package's own reading.
TEST(AllocationFailureOfEncryptedPackage, ReadEndsCleanlyWithTheWholeWorkbookOrNone) {
  std::filesystem::path root = corpusXlsxDir();
  checkRead(root / "edr__standard_AES128_SHA1_ECB_pwd_password.xlsx", "password");
  checkRead(root / "xlsxpopulate__in.xlsx", "open sesame");
}

// A write method's failures: a failed write leaves the file that was there before, one
// that did without the allocation writes what a write without failures writes.
void checkWrites(const CorpusCase& c, const std::string& method, const std::string& extension) {
  std::filesystem::path target = scratchDir() / ("target" + extension);
  const std::vector<std::uint8_t> before{'b', 'e', 'f', 'o', 'r', 'e'};
  std::vector<Variant> args;
  if (method != "WriteXML") args.push_back(Variant::bstr(text::utf8ToUtf16(target.string())));
  std::uint64_t total = 0;
  ::setenv("SOURCE_DATE_EPOCH", "1000000000", 1);  // the same times in every package written
  ASSERT_EQ(invokeFailing(readControl(c, true), method, args, 0, &total), Ending::Done);
  const std::vector<std::uint8_t> written = method == "WriteXML" ? before : readFileBytes(target);
  ::testing::Test::RecordProperty("allocations", static_cast<int>(total));
  for (std::uint64_t n : failurePoints(total)) {
    auto control = readControl(c, true);
    writeFileBytes(target, before);
    Ending ending = invokeFailing(control, method, args, n);
    if (!allocationFailed()) continue;
    sitesFailed().insert(failedSite());
    std::string where = method + " " + c.path + " N=" + std::to_string(n);
    EXPECT_NE(ending, Ending::Other) << where;
    if (method == "WriteXML") continue;  // it answers text and writes no file
    EXPECT_EQ(readFileBytes(target), ending == Ending::Done ? written : before) << where;
    if (::testing::Test::HasFailure()) break;
  }
}

TEST_P(AllocationFailure, Biff8WriteEndsCleanlyAndLeavesTheTarget) { checkWrites(GetParam(), "Write", ".xls"); }
TEST_P(AllocationFailure, XlsxWriteEndsCleanlyAndLeavesTheTarget) { checkWrites(GetParam(), "WriteXLSX", ".xlsx"); }
TEST_P(AllocationFailure, SpreadsheetMlEndsCleanly) { checkWrites(GetParam(), "WriteXML", ".xml"); }

INSTANTIATE_TEST_SUITE_P(Corpus, AllocationFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CorpusCase>& info) {
                           std::string name = std::filesystem::path(info.param.path).stem().string();
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace qvorn::testing
