// Read: the file name from the argument or the host, the workbook emptied first.

#include <gtest/gtest.h>

#include "automation_helpers.h"
#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

using automation::Variant;
using qvorn::testing::get;
using qvorn::testing::put;

std::filesystem::path writeSample(const std::string& name) {
  WorkbookBuilder b(kBiff8);
  b.bof(0x0005).boundSheet(u"Sheet1").eof().bof(0x0010).number(0, 0, 1).eof();
  std::filesystem::path path = qvorn::testing::scratchDir() / name;
  b.save(path);
  return path;
}

class ReadOperationTest : public ::testing::Test {
 protected:
  std::shared_ptr<CQvornCtrl> control = std::make_shared<CQvornCtrl>();
  Variant ctrl = automation::dispatchOf(control);
};

TEST_F(ReadOperationTest, MissingFileAnswersFalseAndKeepsTheName) {
  put(ctrl, "Calculation", Variant::i4(3));
  control->workbook.Worksheets.setCount(2);
  Variant result = get(ctrl, "Read", {Variant::bstr(u"/nonexistent/file.xls")});
  EXPECT_EQ(result, Variant::boolean(false));
  EXPECT_EQ(control->workbook.Worksheets.size(), 0u);
  EXPECT_EQ(control->workbook.Calculation, 1);  // emptied before anything else
  EXPECT_EQ(get(ctrl, "FileName"), Variant::bstr(u"/nonexistent/file.xls"));
  EXPECT_EQ(get(ctrl, "FileFormat"), Variant::ui1(0));
}

TEST_F(ReadOperationTest, NameIsTrimmed) {
  std::filesystem::path path = writeSample("trim.xls");
  std::u16string padded = u" \t" + text::ansiToUtf16(path.string()) + u"\r\n ";
  EXPECT_EQ(get(ctrl, "Read", {Variant::bstr(padded)}), Variant::boolean(true));
  EXPECT_EQ(control->workbook.FileName, path.string());
  EXPECT_EQ(control->workbook.Worksheets.size(), 1u);
  EXPECT_EQ(get(ctrl, "FileFormat"), Variant::ui1(6));
}

TEST_F(ReadOperationTest, WithoutANameTheHostChooses) {
  EXPECT_EQ(get(ctrl, "Read", {}), Variant::boolean(false));  // no provider: cancelled
  EXPECT_EQ(control->workbook.FileName, "");
  std::filesystem::path path = writeSample("chosen.xls");
  host::FileDialogRequest seen;
  control->host.fileNameProvider = [&](const host::FileDialogRequest& request) -> std::optional<std::u16string> {
    seen = request;
    return text::utf8ToUtf16(path.string());
  };
  EXPECT_EQ(get(ctrl, "Read", {Variant::null()}), Variant::boolean(true));  // NULL converts to no name
  EXPECT_EQ(seen.title, u"读 Microsoft Excel 文件");
  EXPECT_EQ(seen.flags, 0x0088A816u);
  EXPECT_EQ(seen.filters.size(), 2u);
  EXPECT_EQ(control->workbook.Worksheets.size(), 1u);
  control->host.fileNameProvider = [](const host::FileDialogRequest&) { return std::optional<std::u16string>(); };
  EXPECT_EQ(get(ctrl, "Read", {Variant::bstr(u"   ")}), Variant::boolean(false));
  EXPECT_EQ(control->workbook.Worksheets.size(), 0u);
}

TEST_F(ReadOperationTest, ANumberNamesTheFileByItsText) {
  std::filesystem::path dir = qvorn::testing::scratchDir();
  writeSample("42");
  std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  Variant result = get(ctrl, "Read", {Variant::i4(42)});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(result, Variant::boolean(true));
  EXPECT_EQ(control->workbook.FileName, "42");
}

}  // namespace
}  // namespace qvorn::biff::testing
