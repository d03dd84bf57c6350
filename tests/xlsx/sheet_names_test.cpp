// The names a package gives sheets whose names the format cannot hold, and the
// references that follow them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/sheet_names.h"
#include "platform/text/codepage.h"
#include "xlsx/formula_spelling.h"
#include "xlsx/sheet_names.h"

namespace qvorn::xlsx::testing {
namespace {

class SheetNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { text::setAnsiCodePage(65001); }
};

TEST_F(SheetNamesTest, NamesTheFormatCannotHoldBecomeValidUniqueNames) {
  const std::string x31(31, 'x');
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> written;
  } cases[] = {
      {{"Data", "My Sheet", "It's"}, {"Data", "My Sheet", "It's"}},  // nothing to change
      {{"?\?\?"}, {"___"}},
      {{"a[1]:b*c?d/e\\f"}, {"a_1__b_c_d_e_f"}},
      {{"'quoted'", "'", "mid'dle"}, {"_quoted_", "_", "mid'dle"}},
      {{""}, {"Sheet1"}},
      {{"One", ""}, {"One", "Sheet2"}},
      {{"Sheet2", ""}, {"Sheet2", "Sheet2 (2)"}},  // a made name never takes a sheet's own
      {{"History"}, {"History (2)"}},
      {{"HISTORY", "history (2)"}, {"HISTORY (3)", "history (2)"}},
      {{"Same", "same", "SAME"}, {"Same", "same (2)", "SAME (3)"}},
      {{"a?", "a_"}, {"a_ (2)", "a_"}},  // the sheet named a_ keeps its name
      {{"?\?", "//"}, {"__", "__ (2)"}},
      {{x31 + "1", x31 + "2"}, {x31, std::string(27, 'x') + " (2)"}},
      {{std::string(40, 'n')}, {std::string(31, 'n')}},
      {{"\xC3\x84rger", "\xC3\xA4rger"}, {"\xC3\x84rger", "\xC3\xA4rger (2)"}},  // Ä and ä are one letter
      {{"\xD0\x94\xD0\xB0", "\xD0\xB4\xD0\xB0"}, {"\xD0\x94\xD0\xB0", "\xD0\xB4\xD0\xB0 (2)"}},
      // 30 letters and an emoji: the pair is not cut in two
      {{std::string(30, 'e') + "\xF0\x9F\x98\x80"}, {std::string(30, 'e')}},
      {{"\xE4\xB8\xAD\xE6\x96\x87"}, {"\xE4\xB8\xAD\xE6\x96\x87"}},
  };
  for (const Case& c : cases) EXPECT_EQ(packageSheetNames(c.names), c.written) << c.names[0];
}

TEST_F(SheetNamesTest, TheBinaryFormatOnlyCutsAndNumbers) {
  const std::string x31(31, 'x');
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> written;
  } cases[] = {
      {{"?\?\?", "a/b", "'quoted'", "History"}, {"?\?\?", "a/b", "'quoted'", "History"}},  // as today
      {{x31 + "1", x31 + "2"}, {x31, std::string(27, 'x') + " (2)"}},
      {{"Same", "same"}, {"Same", "same (2)"}},
      {{std::string(40, 'n')}, {std::string(31, 'n')}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> written;
    for (const std::u16string& name : model::writtenSheetNames(c.names, model::SheetNameRules{false})) {
      written.push_back(text::utf16ToUtf8(name));
    }
    EXPECT_EQ(written, c.written) << c.names[0];
  }
}

TEST_F(SheetNamesTest, ManyEqualNamesAllGetNumbers) {
  std::vector<std::string> names(300, "?");
  std::vector<std::string> written = packageSheetNames(names);
  EXPECT_EQ(written[0], "_");
  EXPECT_EQ(written[1], "_ (2)");
  EXPECT_EQ(written[299], "_ (300)");
}

TEST_F(SheetNamesTest, FormulasAndPlacesNameTheRenamedSheets) {
  FormulaSpelling spelling(std::vector<std::string>{"Data", "?\?\?", "a/b", "History", "data", "One:1"});
  struct Case {
    const char* decoded;
    std::string spelled;
  } cases[] = {
      {"='?\?\?'!A1+Data!B2", "___!A1+Data!B2"},  // quotes only where the new name needs them
      {"=SUM('a/b'!A1:B2)", "SUM(a_b!A1:B2)"},
      {"=SUM('Data:?\?\?'!A1)", "SUM(Data:___!A1)"},
      {"=SUM('?\?\?:History'!A1)", "SUM('___:History (2)'!A1)"},
      {"=History!A1", "'History (2)'!A1"},
      {"='One:1'!A1+SUM('Data:One:1'!B2)", "One_1!A1+SUM(Data:One_1!B2)"},  // a colon in a name
      {"=\"'?\?\?'!A1\"", "\"'?\?\?'!A1\""},  // a string constant stays as it is
  };
  for (const Case& c : cases) EXPECT_EQ(spelling.spell(c.decoded), c.spelled) << c.decoded;
  EXPECT_EQ(spelling.location("'?\?\?'!C3"), "___!C3");
  EXPECT_EQ(spelling.location("History!C3"), "'History (2)'!C3");
  EXPECT_EQ(spelling.location("Data!A1"), "Data!A1");
  EXPECT_EQ(spelling.location("MyName"), "MyName");
  EXPECT_EQ(spelling.location("'Gone'!A1"), "'Gone'!A1");  // no sheet of the package: as it was
}

}  // namespace
}  // namespace qvorn::xlsx::testing
