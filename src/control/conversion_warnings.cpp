#include "control/conversion_warnings.h"

#include <array>
#include <cstdint>

#include "platform/text/codepage.h"
#include "model/sheet_names.h"

namespace qvorn {

namespace {

using model::ContentKind;

constexpr std::uint8_t kXls = 1;
constexpr std::uint8_t kXml = 2;
constexpr std::uint8_t kXlsx = 4;

std::uint8_t bitOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::Xls: return kXls;
    case OutputFormat::Xml: return kXml;
    case OutputFormat::Xlsx: return kXlsx;
  }
  return 0;
}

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
    {"chart", "charts", true, 0},
    {"chart sheet", "chart sheets", true, 0, "written as an empty worksheet", "written as empty worksheets"},
    {"picture or embedded object", "pictures or embedded objects", true, 0},
    {"text box", "text boxes", true, 0},
    {"drawn shape", "drawn shapes", true, 0},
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
    {"comment", "comments", true, kXlsx},
    {"hyperlink", "hyperlinks", true, kXls | kXlsx},
}};
static_assert(kKinds.size() == model::kContentKinds);

std::string quoted(const std::string& ansiName) { return "\"" + text::ansiToUtf8(ansiName) + "\""; }

// A sheet's tally: what the reader passed over, and what the model keeps of the kinds
// some writers leave out.
model::ContentTally tallyOf(const model::CWorksheet& sheet) {
  model::ContentTally tally = sheet.passedOver;
  tally.add(ContentKind::Comment, static_cast<std::uint32_t>(sheet.Comments.size()));
  tally.add(ContentKind::Hyperlink, static_cast<std::uint32_t>(sheet.Hyperlinks.size()));
  tally.add(ContentKind::ConditionalFormat, static_cast<std::uint32_t>(sheet.ConditionalFormats.size()));
  tally.add(ContentKind::DataValidation, static_cast<std::uint32_t>(sheet.DataValidations.rules.size()));
  if (sheet.AutoFilter.present) tally.add(ContentKind::AutoFilter);
  if (sheet.Protection.isProtected()) tally.add(ContentKind::SheetProtection);
  return tally;
}

// "3 charts (sheets "A", "B")", "sheet protection (sheet "A")", "the Visual Basic
// project", "1 chart sheet (sheet "C", written as an empty worksheet)".
std::string describe(const KindText& kind, std::uint32_t count, const std::vector<std::string>& sheets) {
  std::string text = kind.counted ? std::to_string(count) + " " + (count == 1 ? kind.one : kind.many) : kind.one;
  std::string place;
  if (!sheets.empty()) {
    place = sheets.size() == 1 ? "sheet " : "sheets ";
    for (std::size_t i = 0; i < sheets.size(); ++i) place += (i ? ", " : "") + sheets[i];
  }
  std::string note = count == 1 ? kind.note : kind.notes;
  if (!place.empty() && !note.empty()) place += ", ";
  if (!place.empty() || !note.empty()) text += " (" + place + note + ")";
  return text;
}

}  // namespace

std::vector<std::string> conversionWarnings(const CWorkbook& workbook, OutputFormat format, const WriteLosses& losses) {
  std::vector<std::string> warnings;
  const std::uint8_t output = bitOf(format);
  std::vector<model::ContentTally> sheets;
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) sheets.push_back(tallyOf(workbook.Worksheets.at(i)));
  model::ContentTally own = workbook.passedOver;
  if (workbook.Protection.isProtected()) own.add(ContentKind::WorkbookProtection);
  std::string left;
  for (std::size_t k = 0; k < model::kContentKinds; ++k) {
    const KindText& kind = kKinds[k];
    if ((kind.carriedBy & output) != 0) continue;
    auto id = static_cast<ContentKind>(k);
    std::uint32_t count = own.count(id);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      if (std::uint32_t n = sheets[i].count(id)) {
        count += n;
        names.push_back(quoted(workbook.Worksheets.at(i).Name));
      }
    }
    if (count == 0) continue;
    left += (left.empty() ? "" : ", ") + describe(kind, count, own.count(id) ? std::vector<std::string>{} : names);
  }
  auto lost = [&](std::size_t n, const char* one, const char* many) {
    if (n != 0) left += (left.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? one : many);
  };
  lost(losses.formulasAsValues, "formula (written as its value)", "formulas (written as their values)");
  lost(losses.namesLeftOut, "defined name the file cannot hold", "defined names the file cannot hold");
  lost(losses.validationsLeftOut, "data validation rule the file cannot hold", "data validation rules the file cannot hold");
  lost(losses.conditionsLeftOut, "conditional format rule the file cannot hold",
       "conditional format rules the file cannot hold");
  if (!left.empty()) warnings.push_back("not carried: " + left);
  if (format != OutputFormat::Xml) {  // SpreadsheetML holds any name
    const char* why = format == OutputFormat::Xlsx ? " (.xlsx cannot hold its name)" : " (.xls cannot hold its name)";
    std::vector<std::u16string> written = model::writtenSheetNames(workbook, model::SheetNameRules{format == OutputFormat::Xlsx});
    for (std::size_t i = 0; i < written.size(); ++i) {
      std::string own = text::ansiToUtf8(workbook.Worksheets.at(i).Name);
      std::string name = text::utf16ToUtf8(written[i]);
      if (name != own) warnings.push_back("sheet \"" + own + "\" is named \"" + name + "\"" + why);
    }
  }
  return warnings;
}

}  // namespace qvorn
