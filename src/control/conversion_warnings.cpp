/*
 * Works out what one output format leaves out of a workbook and words it as warning lines. tallyOf
 * makes two tallies for a sheet, passed over and kept, and the kinds table decides whether the
 * kept one counts as a loss for the chosen output. conversionWarnings walks the kinds in order,
 * appends the chart extras and the writer's own losses, and joins them into a single "not carried"
 * line; renamed sheets follow with a line each. The writer's losses arrive as plain counts, so a
 * caller can give them only after the write has run.
 */
#include "control/conversion_warnings.h"

#include <array>
#include <cstdint>

#include "platform/text/codepage.h"
#include "model/sheet_names.h"

namespace qvorn {

namespace {

using model::ContentKind;

// One bit for each output, so that carriedBy can name several at once. kXls | kXlsx is 5, and 5 &
// kXml is 0, so a kind marked that way is reported when the output is XML.
constexpr std::uint8_t kXls = 1;
constexpr std::uint8_t kXml = 2;
constexpr std::uint8_t kXlsx = 4;

std::uint8_t bitOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::Xls: return kXls;
    case OutputFormat::Xml: return kXml;
    case OutputFormat::Xlsx: return kXlsx;
  }
  // Reached only by a value outside the enumeration. A result of 0 matches no carriedBy, so every
  // kept kind would be reported as left out.
  return 0;
}

// The wording for one kind of content and the outputs that write it. With carriedBy 0 no output
// matches, so whatever is tallied under the kind is reported for all three.
struct KindText {
  const char* one;
  const char* many;
  bool counted;            // "3 charts"; else named once a sheet ("sheet protection")
  std::uint8_t carriedBy;  // the outputs that write it
  const char* note = "";   // what becomes of one
  const char* notes = "";  // of several
};

// In ContentKind's order.
constexpr std::array<KindText, model::kContentKinds> kKinds = {{
    {"chart", "charts", true, kXls | kXlsx},
    {"chart sheet", "chart sheets", true, kXls | kXlsx, "written as an empty worksheet", "written as empty worksheets"},
    // BIFF8's pictures, text boxes and shapes are kept; earlier versions' are passed over.
    {"picture or embedded object", "pictures or embedded objects", true, kXls | kXlsx},
    {"text box", "text boxes", true, kXls | kXlsx},
    {"drawn shape", "drawn shapes", true, kXls | kXlsx},
    {"form control", "form controls", true, 0},
    {"macro sheet", "macro sheets", true, 0, "its cells written as a worksheet's", "their cells written as worksheets'"},
    {"dialog sheet", "dialog sheets", true, 0, "written as a worksheet", "written as worksheets"},
    {"the Visual Basic project", "the Visual Basic project", false, 0},
    {"pivot table", "pivot tables", true, 0},
    {"conditional format", "conditional formats", true, kXls | kXlsx},
    {"Excel 2007 conditional format", "Excel 2007 conditional formats", true, 0},
    {"data validation", "data validations", true, kXls | kXlsx},
    {"autofilter", "autofilters", true, kXls | kXlsx | kXml},
    // SpreadsheetML holds the flags, not the password's verifier.
    {"sheet protection", "sheet protection", false, kXls | kXlsx},
    {"workbook protection", "workbook protection", false, kXls | kXlsx},
    {"scenario", "scenarios", true, 0},
    {"custom view", "custom views", true, 0},
    {"comment", "comments", true, kXls | kXlsx},
    {"hyperlink", "hyperlinks", true, kXls | kXlsx},
}};
static_assert(kKinds.size() == model::kContentKinds);

// The model holds sheet names in the ANSI code page while warnings are UTF-8, so a name has to
// pass through here before it joins a message.
std::string quoted(const std::string& ansiName) { return "\"" + text::ansiToUtf8(ansiName) + "\""; }

// A sheet's tallies: what the reader passed over, which no output carries, and what the
// model keeps of the kinds some writers leave out.
struct SheetTally {
  model::ContentTally passed;
  model::ContentTally kept;
};

// Counts the leaves of the drawing tree. A group adds nothing itself and its children are counted
// in its place, at any depth: a group of one picture and two text boxes adds 1 picture and 2 text
// boxes.
void tallyDrawing(const std::vector<model::CDrawingObject>& objects, model::ContentTally& tally) {
  for (const model::CDrawingObject& o : objects) {
    switch (o.kind) {
      case model::DrawingKind::Picture: tally.add(ContentKind::Picture); break;
      case model::DrawingKind::TextBox: tally.add(ContentKind::TextBox); break;
      case model::DrawingKind::Shape: tally.add(ContentKind::Shape); break;
      case model::DrawingKind::Group: tallyDrawing(o.children, tally); break;
      case model::DrawingKind::Chart: break;  // counted with the charts
    }
  }
}

// The passed-over tally is copied from the sheet as the reader left it; the kept one is counted
// afresh from the model. AutoFilter and protection add at most 1 for a sheet, so their totals are
// numbers of sheets.
SheetTally tallyOf(const model::CWorksheet& sheet) {
  SheetTally tally{sheet.passedOver, {}};
  model::ContentTally& kept = tally.kept;
  kept.add(ContentKind::Comment, static_cast<std::uint32_t>(sheet.Comments.size()));
  kept.add(ContentKind::Hyperlink, static_cast<std::uint32_t>(sheet.Hyperlinks.size()));
  kept.add(ContentKind::ConditionalFormat, static_cast<std::uint32_t>(sheet.ConditionalFormats.size()));
  kept.add(ContentKind::DataValidation, static_cast<std::uint32_t>(sheet.DataValidations.rules.size()));
  if (sheet.AutoFilter.present) kept.add(ContentKind::AutoFilter);
  if (sheet.Protection.isProtected()) kept.add(ContentKind::SheetProtection);
  tallyDrawing(sheet.Drawing.objects, kept);
  // A chart sheet's own chart is reported as the chart sheet, so one is taken off the chart count
  // to avoid naming it twice. A chart sheet with 3 charts gives 1 chart sheet and 2 charts. The
  // test for an empty list also keeps the unsigned subtraction below from wrapping.
  bool chartSheet = sheet.SheetType == 2 && !sheet.Charts.empty();
  if (chartSheet) kept.add(ContentKind::ChartSheet);
  kept.add(ContentKind::Chart, static_cast<std::uint32_t>(sheet.Charts.size() - (chartSheet ? 1 : 0)));
  return tally;
}

// What a chart holds that the output's chart cannot: .xlsx charts hold none of the
// extras; a BIFF8 copy of a BIFF8 chart keeps its records whole, one of an older file's
// chart is made again from the model.
constexpr std::pair<std::uint32_t, const char*> kChartExtras[] = {
    {model::kChartTrendlines, "trendlines"},       {model::kChartErrorBars, "error bars"},
    {model::kChartDropOrHighLowLines, "drop or high-low lines"}, {model::kChartUpDownBars, "up-down bars"},
    {model::kChartSurface, "surface charts (written as area charts)"}, {model::kChartPictureFill, "picture fills"},
    {model::kChartShapes, "drawings inside charts"}, {model::kChartPieOfPie, "pie-of-pie splits (written as pies)"},
};

// Goes through the extras one bit at a time and counts the charts that have the bit and lose it. A
// chart with both trendlines and error bars is therefore counted under each. Two such charts on
// "A" and one on "B" give: trendlines of 3 charts (sheets "A", "B"). An empty result means nothing
// is lost.
std::string chartExtrasLeftOut(const CWorkbook& workbook, OutputFormat format) {
  if (format == OutputFormat::Xml) return {};  // the chart itself is named
  std::string left;
  for (auto [bit, what] : kChartExtras) {
    std::uint32_t charts = 0;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) {
      const model::CWorksheet& sheet = workbook.Worksheets.at(i);
      std::uint32_t here = 0;
      for (const model::CChart& chart : sheet.Charts) {
        // The drawings inside a chart belong to the read file's drawing group: never kept.
        bool kept = format == OutputFormat::Xls && chart.recordsFormat >= xlExcel97 && bit != model::kChartShapes;
        if ((chart.extras & bit) != 0 && !kept) ++here;
      }
      // Sheets where no chart loses this extra must not be named, so they are skipped before the
      // name is added.
      if (here == 0) continue;
      charts += here;
      names.push_back(quoted(sheet.Name));
    }
    if (charts == 0) continue;
    left += (left.empty() ? "" : ", ") + std::string(what) + " of " + std::to_string(charts) + (charts == 1 ? " chart" : " charts");
    left += names.size() == 1 ? " (sheet " : " (sheets ";
    for (std::size_t i = 0; i < names.size(); ++i) left += (i ? ", " : "") + names[i];
    left += ")";
  }
  return left;
}

// "3 charts (sheets "A", "B")", "sheet protection (sheet "A")", "the Visual Basic
// project", "1 chart sheet (sheet "C", written as an empty worksheet)".
std::string describe(const KindText& kind, std::uint32_t count, const std::vector<std::string>& sheets) {
  // A kind that is not counted is named without a number however high its count is, since "2 sheet
  // protection" would not read; the sheet list shows how many there are.
  std::string text = kind.counted ? std::to_string(count) + " " + (count == 1 ? kind.one : kind.many) : kind.one;
  std::string place;
  if (!sheets.empty()) {
    place = sheets.size() == 1 ? "sheet " : "sheets ";
    for (std::size_t i = 0; i < sheets.size(); ++i) place += (i ? ", " : "") + sheets[i];
  }
  std::string note = count == 1 ? kind.note : kind.notes;
  // The comma is needed only between a place and a note. With no sheets and a note, the brackets
  // hold the note alone; with neither, no brackets are written.
  if (!place.empty() && !note.empty()) place += ", ";
  if (!place.empty() || !note.empty()) text += " (" + place + note + ")";
  return text;
}

}  // namespace

// Collects every loss into one string first, because all of them share a single warning line. The
// tallies are taken once for each sheet up front and then read once for each kind; sheets[i]
// always belongs to Worksheets.at(i), which is how the names are found again.
std::vector<std::string> conversionWarnings(const CWorkbook& workbook, OutputFormat format, const WriteLosses& losses) {
  std::vector<std::string> warnings;
  const std::uint8_t output = bitOf(format);
  std::vector<SheetTally> sheets;
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) sheets.push_back(tallyOf(workbook.Worksheets.at(i)));
  model::ContentTally own = workbook.passedOver;
  model::ContentTally ownKept;
  if (workbook.Protection.isProtected()) ownKept.add(ContentKind::WorkbookProtection);
  std::string left;
  for (std::size_t k = 0; k < model::kContentKinds; ++k) {
    // The loop index picks the table row and is also cast to the ContentKind, so a row out of
    // order would put one kind's wording on another kind's count.
    const KindText& kind = kKinds[k];
    const bool carried = (kind.carriedBy & output) != 0;
    auto id = static_cast<ContentKind>(k);
    // Passed-over content is lost whatever the output, so it is added without asking; kept content
    // is added only when the output does not carry the kind. With 2 passed over and 3 kept, an
    // output that carries the kind reports 2 and any other reports 5.
    std::uint32_t ownCount = own.count(id) + (carried ? 0 : ownKept.count(id));
    std::uint32_t count = ownCount;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      if (std::uint32_t n = sheets[i].passed.count(id) + (carried ? 0 : sheets[i].kept.count(id))) {
        count += n;
        names.push_back(quoted(workbook.Worksheets.at(i).Name));
      }
    }
    if (count == 0) continue;
    // Once the workbook itself contributes to the count, the sheet names are dropped, since a list
    // of sheets would not account for the whole number.
    left += (left.empty() ? "" : ", ") + describe(kind, count, ownCount ? std::vector<std::string>{} : names);
  }
  if (std::string extras = chartExtrasLeftOut(workbook, format); !extras.empty()) {
    left += (left.empty() ? "" : ", ") + extras;
  }
  // Appends one of the writer's counts and adds nothing for zero. A count of 1 gives "1 formula
  // (written as its value)", and 4 gives "4 formulas (written as their values)".
  auto lost = [&](std::size_t n, const char* one, const char* many) {
    if (n != 0) left += (left.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? one : many);
  };
  lost(losses.formulasAsValues, "formula (written as its value)", "formulas (written as their values)");
  lost(losses.namesLeftOut, "defined name the file cannot hold", "defined names the file cannot hold");
  lost(losses.validationsLeftOut, "data validation rule the file cannot hold", "data validation rules the file cannot hold");
  lost(losses.conditionsLeftOut, "conditional format rule the file cannot hold",
       "conditional format rules the file cannot hold");
  // When nothing was lost the string is still empty and no line is added, so a complete conversion
  // can return an empty list.
  if (!left.empty()) warnings.push_back("not carried: " + left);
  if (format != OutputFormat::Xml) {  // SpreadsheetML holds any name
    const char* why = format == OutputFormat::Xlsx ? " (.xlsx cannot hold its name)" : " (.xls cannot hold its name)";
    std::vector<std::u16string> written = model::writtenSheetNames(workbook, model::SheetNameRules{format == OutputFormat::Xlsx});
    // The names to be written line up with the worksheets by position. Both sides are brought to
    // UTF-8 before they are compared, and a sheet that keeps its name gives no line.
    for (std::size_t i = 0; i < written.size(); ++i) {
      std::string own = text::ansiToUtf8(workbook.Worksheets.at(i).Name);
      std::string name = text::utf16ToUtf8(written[i]);
      if (name != own) warnings.push_back("sheet \"" + own + "\" is named \"" + name + "\"" + why);
    }
  }
  return warnings;
}

}  // namespace qvorn
