#pragma once

// The part readers, one per package part (read_<part>.cpp), called in this order by
// readXlsx: workbook, theme, shared strings, styles, then each worksheet.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/protection.h"
#include "model/xfont.h"
#include "xlsx/read_package.h"
#include "xlsx/sheet_work.h"

namespace qvorn::xlsx {

struct WorkbookSheet {
  std::string name;        // model text
  std::string relationId;  // r:id: the sheet's part through the workbook's relationships
  std::int32_t visible = -1;  // XlSheetVisibility
};

struct WorkbookDefinedName {
  std::string name;   // model text; a built-in name without its _xlnm. prefix
  bool builtIn = false;
  bool hidden = false;
  std::int32_t localSheet = -1;  // position of its sheet among the workbook's sheets, or -1
  std::string formula;           // model text, without "="
};

// The calculation settings (calcPr) and the external links' setting (workbookPr) as the
// workbook's properties of the same names hold them.
struct WorkbookCalculation {
  std::int32_t Calculation = 1;  // XlCalculation: 0 manual, 1 automatic, 65535 all but tables
  std::int32_t CalculateBeforeSave = 1;
  std::int32_t Iteration = 0;
  std::int32_t MaxIterations = 100;
  double MaxChange = 0.001;
  std::int32_t PrecisionAsDisplayed = 0;
  std::int32_t ReferenceStyle = 1;  // 0: R1C1
  std::int32_t SaveLinkValues = 1;
};

struct WorkbookPartInfo {
  std::vector<WorkbookSheet> sheets;  // in tab order
  std::vector<WorkbookDefinedName> names;
  bool date1904 = false;
  std::int32_t activeTab = 0;
  std::int32_t firstSheet = 0;
  model::CWorkbookProtection protection;
  // The first workbook view's window (its active and first tabs above, as positions
  // among the part's sheets), and whether the part has one.
  model::CWorkbookWindow window;
  bool hasView = false;
  WorkbookCalculation calculation;
  bool hasCalculation = false;
  std::vector<std::string> externalReferences;  // r:ids of the external links, in order
};

// The core properties the model keeps (its UserName), through the package's root
// relationships `root`; damaged properties are passed over with a warning.
void readDocumentProperties(ReadPackage& package, const std::vector<Relationship>& root);

// One external link part into `book` (an other file of the link tables); false when the
// part or its file's relationship is missing.
bool readExternalLinkPart(ReadPackage& package, std::string_view part, model::ExternalBook& book);

WorkbookPartInfo readWorkbookPart(ReadPackage& package, std::string_view part);
// The theme's colour scheme into the package's theme colours (the default theme's stay
// where the part gives none).
void readThemePart(ReadPackage& package, std::string_view part);
// The shared strings' rich-text runs as the part gives them, their fonts distinct and not
// yet among the workbook's (the styles part is read after the strings).
struct RichTextRuns {
  struct Run {
    std::uint16_t start;  // UTF-16 position in the string
    std::int32_t font;    // in fonts; -1: the cell's own font
  };
  std::vector<model::CXFont> fonts;
  std::vector<std::pair<std::uint32_t, std::vector<Run>>> strings;  // by shared-string position, ascending
};

// Appends every <si> to the workbook's shared strings, in order.
RichTextRuns readSharedStringsPart(ReadPackage& package, std::string_view part);
// The runs kept beside their strings, each font found among the workbook's fonts or
// appended to them; called once the styles part is read.
void addRichTextRuns(ReadPackage& package, const RichTextRuns& rich);
// Number formats, fonts, fills, borders and cellXfs into the workbook's collections:
// cell format k of the model is the part's xf k.
void readStylesPart(ReadPackage& package, std::string_view part);

// What a worksheet part's parse needs to know of the workbook, fixed before any sheet
// is parsed.
struct SheetContext {
  bool date1904 = false;
  std::int64_t sharedStrings = 0;  // entries of the shared-strings part
};

// One worksheet part (or a macro or dialog sheet's, laid out alike) into `sheet`'s own
// store; safe to run for several sheets at once. Its texts and formulas are left in
// the result for joinWorksheet. `abandoned` as ReadPackage::parsePart takes it.
SheetWork parseWorksheetPart(const ReadPackage& package, std::string_view part, model::CWorksheet& sheet,
                             const SheetContext& context, const std::function<bool()>& abandoned = {});
// xl/commentsN.xml, the part the sheet's relationships name: each comment's cell and
// its text (the runs joined, phonetic runs left out) appended to the sheet's comments.
void readCommentsPart(const ReadPackage& package, std::string_view part, model::CWorksheet& sheet, SheetWork& work);
// The parsed sheet joined to the workbook: texts into the shared strings, formulas
// compiled in the link tables (a macro sheet's may call commands). Called for one sheet
// after another, in sheet order. `sheetIndex` is the sheet's position.
void joinWorksheet(ReadPackage& package, model::CWorksheet& sheet, std::int32_t sheetIndex, bool macroSheet,
                   SheetWork& work);

}  // namespace qvorn::xlsx
