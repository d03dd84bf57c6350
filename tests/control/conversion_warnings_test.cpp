// What a conversion says it leaves out or renames, for corpus files that hold each kind
// of content the model does not keep (the reader's count of what it passes over) and
// for the kinds the model keeps but some writers do not write.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../cfb/test_tools.h"
#include "control/conversion_warnings.h"
#include "control/qvorn_ctrl.h"
#include "platform/text/codepage.h"

namespace qvorn::testing {
namespace {

std::vector<std::string> warningsOf(const std::string& file, OutputFormat format, unsigned threads = 1) {
  CQvornCtrl control;
  control.readThreads = threads;
  std::string path = (corpusDir() / file).string();
  EXPECT_TRUE(control.Read(automation::Variant::bstr(text::utf8ToUtf16(path))).ok()) << file;
  return conversionWarnings(control.workbook, format);
}

using Lines = std::vector<std::string>;

TEST(ConversionWarnings, EachKindOfContentLeftOutIsNamedWithItsSheets) {
  text::setAnsiCodePage(65001);
  struct Case {
    const char* file;
    OutputFormat format;
    Lines expected;
  } cases[] = {
      {"biff8/xlrd__Formate.xls", OutputFormat::Xlsx, {}},
      {"biff8/sheetjs__BlankSheetTypes.xls", OutputFormat::Xls,
       {"not carried: 3 form controls (sheet "
        "\"Dialog1\"), 1 macro sheet (sheet \"Macro1\", its cells written as a worksheet's), 1 dialog sheet (sheet "
        "\"Dialog1\", written as a worksheet), the Visual Basic project, drawings inside charts of 1 chart (sheet \"Chart1\")"}},
      {"biff8/poi__44010-TwoCharts.xls", OutputFormat::Xlsx,
       {"not carried: the Visual Basic project"}},
      // SpreadsheetML holds no chart
      {"biff8/poi__44010-TwoCharts.xls", OutputFormat::Xml,
       {"not carried: 2 chart sheets (sheets \"Graph1\", \"Graph2\", written as empty worksheets), 6 text boxes "
        "(sheet \"auto_1\"), the Visual Basic project"}},
      // BIFF8's pictures, text boxes and shapes go to .xls and .xlsx, not to SpreadsheetML
      {"biff8/gnumeric__objs.xls", OutputFormat::Xlsx,
       {"not carried: 14 form controls (sheets \"Sheet1\", \"Sheet1 (2)\")"}},
      {"biff8/gnumeric__objs.xls", OutputFormat::Xls,
       {"not carried: 14 form controls (sheets \"Sheet1\", \"Sheet1 (2)\")"}},
      {"biff8/gnumeric__objs.xls", OutputFormat::Xml,
       {"not carried: 2 charts (sheets \"Sheet1\", \"Sheet1 (2)\"), 2 pictures or embedded objects (sheets "
        "\"Sheet1\", \"Sheet1 (2)\"), 2 text boxes (sheets \"Sheet1\", \"Sheet1 (2)\"), 8 drawn shapes (sheets "
        "\"Sheet1\", \"Sheet1 (2)\"), 14 form controls (sheets \"Sheet1\", \"Sheet1 (2)\"), 2 comments (sheets "
        "\"Sheet1\", \"Sheet1 (2)\")"}},
      {"biff8/gnumeric__dbfuns.xls", OutputFormat::Xlsx, {"not carried: 1 pivot table (sheet \"Sheet1\")"}},
      // conditional formats go to .xls and .xlsx, not to SpreadsheetML
      {"biff8/poi__47847.xls", OutputFormat::Xlsx, {}},
      {"biff8/poi__29982.xls", OutputFormat::Xlsx, {"not carried: 1 custom view"}},
      {"biff8/poi__29982.xls", OutputFormat::Xml,
       {"not carried: 2 conditional formats (sheet \"Plan1\"), 1 custom view, 2 comments (sheet \"Plan1\")"}},
      // autofilter buttons are the autofilter's, not form controls; SpreadsheetML holds
      // the filter, not the validation
      {"biff8/poi__ContinueRecordProblem.xls", OutputFormat::Xlsx, {"not carried: 4 custom views"}},
      {"biff8/poi__ContinueRecordProblem.xls", OutputFormat::Xml,
       {"not carried: 1 data validation (sheet \"Bad Worksheet\"), 4 custom views"}},
      {"biff4/poi__testEXCEL_4.xls", OutputFormat::Xlsx,
       {"not carried: 3 text boxes (sheet \"poi__testEXCEL_4\")"}},
      {"biff5/edr__Test_git_issue_411.xls", OutputFormat::Xml, {"not carried: 1 picture or embedded object (sheet \"Sheet1\")"}},
      {"biff5/poi__60284.xls", OutputFormat::Xls,
       {"not carried: 55 drawn shapes (sheets \"Pipad\", \"Tpad\", \"Standard Value Pipads\", \"Standard Value T "
        "Pads\"), 4 form controls (sheets \"Pipad\", \"Tpad\"), the Visual Basic project"}},
      {"biff5/poi__60284.xls", OutputFormat::Xml,
       {"not carried: 55 drawn shapes (sheets \"Pipad\", \"Tpad\", \"Standard Value Pipads\", \"Standard Value T "
        "Pads\"), 4 form controls (sheets \"Pipad\", \"Tpad\"), the Visual Basic project, sheet protection (sheets "
        "\"Pipad\", \"Tpad\", \"Standard Value Pipads\", \"Standard Value T Pads\", \"Notes\"), workbook protection"}},
      {"biff8/poi__60405.xls", OutputFormat::Xlsx,
       {"not carried: 1 macro sheet (sheet \"Macro1\", its cells written as a worksheet's)"}},
      // what the model keeps: comments and hyperlinks go to .xls and .xlsx
      {"biff8/poi__SimpleWithComments.xls", OutputFormat::Xlsx, {}},
      {"biff8/poi__SimpleWithComments.xls", OutputFormat::Xls, {}},
      {"biff8/poi__SimpleWithComments.xls", OutputFormat::Xml, {"not carried: 3 comments (sheet \"Sheet1\")"}},
      {"biff8/sheetjs__hyperlink_stress_test_2011.xls", OutputFormat::Xls, {}},
      {"biff8/sheetjs__hyperlink_stress_test_2011.xls", OutputFormat::Xml, {"not carried: 7 hyperlinks (sheet \"Sheet1\")"}},
      // a drawing layer without objects, unprotected PROTECT and WINDOWPROTECT records: nothing
      {"biff8/freexl__oocalc_simple97.xls", OutputFormat::Xlsx, {}},
      {"biff8/calamine__capitalized_wbook_stream.xls", OutputFormat::Xlsx, {}},
      {"biff5/sheetjs__biff5-merge_cells.xls", OutputFormat::Xlsx, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(warningsOf(c.file, c.format), c.expected) << c.file;
  }
}

TEST(ConversionWarnings, SheetsReadOnThreadsCountTheSame) {
  text::setAnsiCodePage(65001);
  for (const char* file : {"biff8/gnumeric__chart-tests-excel.xls", "biff8/poi__50939.xls", "biff8/poi__12843-1.xls",
                           "biff8/sheetjs__BlankSheetTypes.xls"}) {
    EXPECT_EQ(warningsOf(file, OutputFormat::Xlsx, 4), warningsOf(file, OutputFormat::Xlsx, 1)) << file;
  }
}

TEST(ConversionWarnings, SheetNamesTheFormatCannotHoldAreNamedWithTheirNewNames) {
  text::setAnsiCodePage(1252);  // a Western machine: the Japanese sheet name reads as ???
  EXPECT_EQ(warningsOf("biff5/deb-libspreadsheet-parseexcel-perl__Test95J.xls", OutputFormat::Xlsx),
            (Lines{"sheet \"???\" is named \"___\" (.xlsx cannot hold its name)"}));
  EXPECT_EQ(warningsOf("biff5/deb-libspreadsheet-parseexcel-perl__Test95J.xls", OutputFormat::Xls), Lines{});
  text::setAnsiCodePage(65001);
}

}  // namespace
}  // namespace qvorn::testing
