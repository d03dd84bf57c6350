// Sheets read on several threads: every workbook gives what one thread gives, whether
// the threads were used or the read fell back to one thread. And the records of some
// sheets only (on demand): each sheet read alone holds what the whole read gives it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../cfb/test_tools.h"
#include "csv/sheet_csv.h"
#include "platform/text/codepage.h"
#include "read_digest.h"
#include "workbook_builder.h"

namespace qvorn::biff::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  bool ok = false;
  unsigned sheetThreads = 0;
  std::string digest;
  std::string biff8;  // the model written back as BIFF8
};

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `scratch` takes the BIFF8 copy.
Outcome readWith(const fs::path& path, unsigned threads, const fs::path& scratch) {
  Outcome outcome;
  CQvornCtrl control;
  control.readThreads = threads;
  ReadResult result = control.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string())));
  outcome.ok = result.ok();
  outcome.sheetThreads = result.sheetThreads;
  outcome.digest = qvorn::testing::readDigest(control);
  if (outcome.ok) {
    fs::path written = scratch / ("written-" + std::to_string(threads) + ".xls");
    if (control.Write(automation::Variant::bstr(text::utf8ToUtf16(written.string())))) outcome.biff8 = fileBytes(written);
  }
  return outcome;
}

TEST(SheetThreads, EveryCorpusFileReadsTheSameOnFourThreadsAsOnOne) {
  text::setAnsiCodePage(65001);
  std::size_t files = 0, threaded = 0;
  fs::path scratch = qvorn::testing::scratchDir();
  for (const auto& entry : fs::recursive_directory_iterator(qvorn::testing::corpusDir())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xls") continue;
    ++files;
    Outcome one = readWith(entry.path(), 1, scratch);
    Outcome four = readWith(entry.path(), 4, scratch);
    EXPECT_EQ(one.sheetThreads, 1u) << entry.path();
    EXPECT_EQ(four.ok, one.ok) << entry.path();
    EXPECT_TRUE(four.digest == one.digest) << entry.path();
    EXPECT_TRUE(four.biff8 == one.biff8) << entry.path();
    if (four.sheetThreads > 1) ++threaded;
  }
  ASSERT_GT(files, 100u);
  // Most multi-sheet BIFF5 and BIFF8 files take the threads; a fault that always falls
  // back would pass the comparisons above.
  EXPECT_GT(threaded, 60u) << threaded << " of " << files;
}

// A workbook of three sheets written record by record; BOUNDSHEET offsets are worked out
// from the layout unless the case changes them.
struct Layout {
  Version version = kBiff8;
  std::function<void(WorkbookBuilder&, int, Version)> sheet;  // a sheet's records after its BOF
  std::function<void(std::vector<std::uint32_t>&)> offsets;  // changes the offsets written
  std::vector<std::uint16_t> types = {0x0010, 0x0010, 0x0010};
  bool lastEof = true;
  bool middleEof = true;
  bool between = false;  // a cell record after the first sheet's EOF, before the next BOF
};

fs::path writeLayout(const Layout& layout, const fs::path& path) {
  auto build = [&](const std::vector<std::uint32_t>& offsets, std::vector<std::uint32_t>& starts) {
    WorkbookBuilder b(layout.version);
    b.bof(0x0005);
    for (std::size_t i = 0; i < layout.types.size(); ++i) {
      std::string sheetName = "S" + std::to_string(i);
      Body body;
      body.u32(offsets.empty() ? 0 : offsets[i]).u8(0).u8(0).u8(static_cast<std::uint8_t>(sheetName.size()));
      if (layout.version == kBiff8) body.u8(0);
      body.raw(sheetName);
      b.add(0x0085, body);
    }
    b.eof();
    starts.clear();
    for (std::size_t i = 0; i < layout.types.size(); ++i) {
      starts.push_back(static_cast<std::uint32_t>(b.stream().size()));
      b.bof(layout.types[i]);
      if (layout.sheet) layout.sheet(b, static_cast<int>(i), layout.version);
      bool last = i + 1 == layout.types.size();
      if ((last && layout.lastEof) || (!last && (i != 1 || layout.middleEof))) b.eof();
      if (i == 0 && layout.between) b.number(8, 8, 42);  // a sequential read puts it in the first sheet
    }
    return b;
  };
  std::vector<std::uint32_t> starts;
  build({}, starts);
  std::vector<std::uint32_t> offsets = starts;
  if (layout.offsets) layout.offsets(offsets);
  build(offsets, starts).save(path);
  return path;
}

// Texts repeated within and across sheets, a text formula result, and calculation
// settings that differ from sheet to sheet: the shared strings must come out in the
// order of first use, sheet by sheet, and the last sheet's settings must hold.
void textsAndSettings(WorkbookBuilder& b, int sheet, Version version) {
  const std::u16string words[] = {u"alpha", u"beta", u"gamma"};
  b.add(0x000D, Body().u16(static_cast<std::uint16_t>(sheet == 1 ? 1 : 0)));  // CALCMODE
  b.add(0x000C, Body().u16(static_cast<std::uint16_t>(10 + sheet)));        // CALCCOUNT
  b.label(0, 0, words[(sheet + 1) % 3]);
  b.label(1, 0, words[sheet % 3]);
  b.label(2, 0, words[(sheet + 1) % 3]);
  b.number(3, 0, sheet + 0.5);
  // FORMULA with a text result, and the STRING record holding it.
  Body formula;
  formula.u16(4).u16(0).u16(15).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0xFFFF).u16(0).u32(0).u16(3).u8(0x1E).u16(1);
  b.add(0x0006, formula);
  std::u16string result = u"result" + std::u16string(1, static_cast<char16_t>(u'0' + sheet));
  Body text;
  text.u16(static_cast<std::uint16_t>(result.size()));
  if (version == kBiff8) text.u8(0);
  for (char16_t ch : result) text.u8(static_cast<std::uint8_t>(ch));
  b.add(0x0207, text);
  // A text cell replaced by a number at the same place.
  b.label(5, 1, u"replaced");
  b.number(5, 1, 7);
}

struct Case {
  const char* name;
  Layout layout;
  bool threaded;
};

// Reading the records of one sheet only (as an on-demand load does) gives that sheet
// what the whole read gives it, whatever BOUNDSHEET's offsets say, and the other sheets
// by name and kind only.
void expectSheetsAloneAsInTheWholeRead(const fs::path& path, const std::string& name) {
  auto read = [&](CQvornCtrl& control) {
    return control.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string()))).ok();
  };
  CQvornCtrl whole;
  ASSERT_TRUE(read(whole)) << name;
  const model::CWorksheets& all = whole.workbook.Worksheets;
  for (std::uint32_t wanted = 0; wanted <= all.size(); ++wanted) {
    CQvornCtrl some;
    some.readOnlySheets = std::vector<std::uint32_t>{wanted};  // (one past the last: the globals alone)
    ASSERT_TRUE(read(some)) << name;
    const model::CWorksheets& sheets = some.workbook.Worksheets;
    ASSERT_EQ(sheets.size(), all.size()) << name;
    for (std::uint32_t i = 0; i < sheets.size(); ++i) {
      EXPECT_EQ(sheets.at(i).Name, all.at(i).Name) << name;
      EXPECT_EQ(sheets.at(i).SheetType, all.at(i).SheetType) << name;
      if (i == wanted) {
        EXPECT_EQ(csv::sheetCsv(some.workbook, sheets.at(i)), csv::sheetCsv(whole.workbook, all.at(i)))
            << name << ", sheet " << i;
        EXPECT_EQ(sheets.at(i).Cells.store.cellCount(), all.at(i).Cells.store.cellCount()) << name << ", sheet " << i;
      } else {
        EXPECT_EQ(sheets.at(i).Cells.store.cellCount(), 0u) << name << ", sheet " << i << " not asked for";
      }
    }
  }
}

TEST(SheetsOnDemand, EveryCorpusSheetReadAloneHoldsWhatTheWholeReadGivesIt) {
  text::setAnsiCodePage(65001);
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(qvorn::testing::corpusDir())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xls") continue;
    CQvornCtrl whole;
    if (!whole.Read(automation::Variant::bstr(text::utf8ToUtf16(entry.path().string()))).ok()) continue;
    if (whole.workbook.Worksheets.size() < 2) continue;
    ++files;
    expectSheetsAloneAsInTheWholeRead(entry.path(), entry.path().string());
  }
  EXPECT_GT(files, 60u);
}

TEST(SheetThreads, LayoutsTheThreadsTakeOrLeaveReadTheSameAsOneThread) {
  text::setAnsiCodePage(65001);
  auto with = [](auto change) {
    Layout layout;
    layout.sheet = textsAndSettings;
    change(layout);
    return layout;
  };
  const std::vector<Case> cases = {
      {"biff8", with([](Layout&) {}), true},
      {"biff5", with([](Layout& l) { l.version = kBiff5; }), true},
      {"last sheet cut off without EOF", with([](Layout& l) { l.lastEof = false; }), true},
      {"a chart inside a sheet", with([](Layout& l) {
         l.sheet = [](WorkbookBuilder& b, int s, Version v) {
           textsAndSettings(b, s, v);
           b.bof(0x0020).number(9, 9, 1).eof();  // dropped with the chart
           b.number(6, 0, 2);
         };
       }), true},
      {"chart sheet", with([](Layout& l) { l.types = {0x0010, 0x0020, 0x0010}; }), true},
      {"offset a record too far", with([](Layout& l) { l.offsets = [](auto& o) { o[1] += 4; }; }), false},
      {"offsets of two sheets swapped", with([](Layout& l) { l.offsets = [](auto& o) { std::swap(o[1], o[2]); }; }), false},
      {"first offset wrong", with([](Layout& l) { l.offsets = [](auto& o) { o[0] = 0; }; }), false},
      {"offset past the stream", with([](Layout& l) { l.offsets = [](auto& o) { o[2] = 0x7FFFFFFF; }; }), false},
      {"middle sheet without EOF", with([](Layout& l) { l.middleEof = false; }), false},
      {"a record between two sheets", with([](Layout& l) { l.between = true; }), false},
      {"a module among the sheets", with([](Layout& l) { l.types = {0x0010, 0x0006, 0x0010}; }), false},
      {"a FORMAT in a sheet", with([](Layout& l) {
         l.sheet = [](WorkbookBuilder& b, int s, Version v) {
           textsAndSettings(b, s, v);
           if (s == 1) b.add(0x041E, Body().u16(200).u16(3).u8(0).raw("0.0"));
         };
       }), false},
      {"a CODEPAGE in a sheet", with([](Layout& l) {
         l.sheet = [](WorkbookBuilder& b, int s, Version v) {
           if (s == 1) b.add(0x0042, Body().u16(1252));
           textsAndSettings(b, s, v);
         };
       }), false},
      {"a worksheet BOF inside a sheet", with([](Layout& l) {
         l.sheet = [](WorkbookBuilder& b, int s, Version v) {
           textsAndSettings(b, s, v);
           if (s == 0) b.bof(0x0010).number(0, 5, 3).eof();
         };
       }), false},
  };
  fs::path scratch = qvorn::testing::scratchDir();
  for (const Case& c : cases) {
    fs::path path = writeLayout(c.layout, scratch / "layout.xls");
    expectSheetsAloneAsInTheWholeRead(path, c.name);
    Outcome one = readWith(path, 1, scratch);
    Outcome four = readWith(path, 4, scratch);
    ASSERT_TRUE(one.ok) << c.name;
    EXPECT_TRUE(four.digest == one.digest) << c.name << "\none:\n" << one.digest << "\nfour:\n" << four.digest;
    EXPECT_TRUE(four.biff8 == one.biff8) << c.name;
    EXPECT_EQ(four.sheetThreads > 1, c.threaded) << c.name;
  }
}

// What the join must give, checked directly rather than against the sequential read.
TEST(SheetThreads, TextsJoinInSheetOrderAndTheLastSheetsSettingsHold) {
  text::setAnsiCodePage(65001);
  Layout layout;
  layout.sheet = textsAndSettings;
  fs::path path = writeLayout(layout, qvorn::testing::scratchDir() / "join.xls");
  CQvornCtrl control;
  control.readThreads = 4;
  ReadResult result = control.Read(automation::Variant::bstr(text::utf8ToUtf16(path.string())));
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result.sheetThreads, 3u);
  const SharedStringTable& strings = control.workbook.strings();
  std::vector<std::string> texts;
  for (std::uint32_t i = 0; i < strings.size(); ++i) texts.emplace_back(strings.textAt(i));
  EXPECT_EQ(texts, (std::vector<std::string>{"beta", "alpha", "result0", "replaced", "gamma", "result1", "result2"}));
  EXPECT_EQ(strings.totalCount(), 15);  // five texts in each sheet
  EXPECT_EQ(control.workbook.Calculation, 0);
  EXPECT_EQ(control.workbook.MaxIterations, 12);
  const model::CCellStore& third = control.workbook.Worksheets.at(2).Cells.store;
  auto formula = third.lookup(4, 0);
  ASSERT_TRUE(formula);
  EXPECT_TRUE(formula->hasFormula());
  EXPECT_EQ(formula->valueType(), automation::VT_UI4);
  EXPECT_EQ(strings.textAt(static_cast<std::int64_t>(formula->valueBits())), "result2");
  auto replaced = third.lookup(5, 1);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->valueType(), automation::VT_R8);
}

}  // namespace
}  // namespace qvorn::biff::testing
