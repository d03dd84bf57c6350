// File names for one CSV per sheet: whatever a sheet is named, the file stays a plain
// name in its folder.

#include "csv/sheet_file_names.h"

#include <gtest/gtest.h>

namespace qvorn::csv {
namespace {

TEST(SheetFileNames, NamesMadeSafe) {
  struct Case {
    const char* sheet;
    const char* part;
  };
  const Case cases[] = {
      {"Sheet1", "Sheet1"},
      {"Übersicht 2024", "Übersicht 2024"},
      {"v1.2", "v1.2"},
      {"a/b", "a_b"},
      {"a\\b", "a_b"},
      {"..", "__"},
      {"../../etc/passwd", "______etc_passwd"},
      {"x..y", "x__y"},
      {".hidden", "_hidden"},
      {"end.", "end_"},
      {"tab\there\nnew", "tab_here_new"},
      {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
      {"\x7F", "_"},
      {"", "Sheet9"},
  };
  for (const Case& c : cases) EXPECT_EQ(safeFileNamePart(c.sheet, "Sheet9"), c.part) << c.sheet;
}

TEST(SheetFileNames, LongNamesCutBetweenCharacters) {
  std::string name(kMostNameBytes - 1, 'a');
  name += "ü";  // two bytes across the limit
  EXPECT_EQ(safeFileNamePart(name, "x"), std::string(kMostNameBytes - 1, 'a'));
  EXPECT_EQ(safeFileNamePart(std::string(500, 'b'), "x").size(), kMostNameBytes);
}

TEST(SheetFileNames, UniqueIgnoringCase) {
  std::vector<std::string> files = sheetFileNames("out/book", {"Data", "data", "a/b", "a_b", "", "Data"});
  std::vector<std::string> expected = {"out/book.Data.csv",  "out/book.data-2.csv", "out/book.a_b.csv",
                                       "out/book.a_b-2.csv", "out/book.Sheet5.csv", "out/book.Data-3.csv"};
  EXPECT_EQ(files, expected);
}

}  // namespace
}  // namespace qvorn::csv
