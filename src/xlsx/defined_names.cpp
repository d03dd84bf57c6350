/*
 * Writes the workbook's defined names and finds the range behind a sheet's filter name. Both jobs
 * turn a name's stored sheet number into a package position with packageSheet and have the stored
 * formula spelled by FormulaSpelling. Names are collected before writing, so the element appears
 * only when one survives, and those dropped are counted for the caller.
 */
#include "xlsx/defined_names.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "model/formula_placement.h"
#include "xlsx/formula_spelling.h"
#include "xlsx/package_context.h"

namespace qvorn::xlsx {

namespace {

// The built-in names this format spells with its "_xlnm." prefix; the others (Auto_Open
// and the like) keep their own names.
constexpr std::array<std::string_view, 7> kPrefixed = {"Consolidate_Area", "Criteria",     "Extract",
                                                       "Print_Area",       "Print_Titles", "Sheet_Title",
                                                       "_FilterDatabase"};
constexpr std::string_view kFilterDatabase = "_FilterDatabase";

struct WrittenName {
  std::string name;
  std::optional<std::int32_t> sheet;  // localSheetId
  std::string formula;
  bool hidden = false;
  bool function = false;
};

// Lowers only A to Z, byte by byte, and leaves other characters alone. Used for comparing names,
// not for writing them.
std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// The position in the package of the sheet a name belongs to (a position in the file's
// list of sheets, which may hold sheets the model does not keep).
std::optional<std::int32_t> packageSheet(const CWorkbook& workbook, std::uint16_t sheet) {
  // `sheet` counts from 1, with 0 for no sheet. The number picks a name from the file's list and
  // that name is searched among the kept worksheets: if the file lists A, B, C and B was not kept,
  // 3 gives position 1 and 2 gives nothing.
  const std::vector<std::string>& announced = workbook.formulaLinks->sheetNames;
  if (sheet == 0 || sheet > announced.size()) return std::nullopt;
  const std::string& name = announced[sheet - 1u];
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) {
    if (workbook.Worksheets.at(i).Name == name) return static_cast<std::int32_t>(i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> filterDatabaseRange(const CWorkbook& workbook, std::size_t sheetIndex) {
  const std::vector<model::DefinedName>& names = workbook.formulaLinks->names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const model::DefinedName& name = names[i];
    // The first filter name belonging to this sheet decides; if it gives no range, later names are
    // not tried.
    if (!name.builtIn || name.name != kFilterDatabase || packageSheet(workbook, name.sheet) != sheetIndex) continue;
    std::optional<std::string> formula =
        FormulaSpelling(workbook).spell(model::storedNameFormula(workbook, i), sheetIndex);
    if (!formula) return std::nullopt;
    // "Sheet!$A$1:$C$9" (the sheet is this one: the name is its own) to "A1:C9".
    std::string_view text = *formula;
    if (!text.empty() && text.front() == '=') text.remove_prefix(1);
    // The last mark is the separator, as a quoted sheet name may itself contain one.
    std::size_t bang = text.rfind('!');
    if (bang != std::string_view::npos) text.remove_prefix(bang + 1);
    std::string range;
    for (char c : text) {
      if (c == '$') continue;
      bool valid = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':';
      if (!valid) return std::nullopt;  // #REF!, a union, a name: no range
      range += c;
    }
    // Whole rows such as "$1:$5" pass the loop as "1:5" and are refused here for lacking a column.
    // A text ending in "!" leaves nothing behind the mark and is refused as empty.
    if (range.empty() || range.front() < 'A' || range.front() > 'Z') return std::nullopt;
    return range;
  }
  return std::nullopt;
}

std::size_t writeDefinedNames(xmldom::XmlWriter& out, const CWorkbook& workbook) {
  const std::vector<model::DefinedName>& names = workbook.formulaLinks->names;
  FormulaSpelling spelling(workbook);
  std::vector<WrittenName> written;
  // Keys are the folded name and its sheet, with -1 for the whole workbook. "Total" and "TOTAL"
  // collide in one scope, but the same name on another sheet is kept.
  std::set<std::pair<std::string, std::int32_t>> seen;
  std::size_t leftOut = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const model::DefinedName& name = names[i];
    WrittenName w;
    if (name.sheet != 0) {
      w.sheet = packageSheet(workbook, name.sheet);
      if (!w.sheet) {
        ++leftOut;
        continue;
      }
    }
    bool prefixed = name.builtIn && std::find(kPrefixed.begin(), kPrefixed.end(), name.name) != kPrefixed.end();
    w.name = prefixed ? "_xlnm." + name.name : name.name;
    // The older files' names refer to their one sheet without naming it.
    std::optional<std::size_t> sheetless;
    if (workbook.formulaLinks->biffVersion <= 4 && workbook.Worksheets.size() == 1) sheetless = 0;
    std::optional<std::string> formula = spelling.spell(model::storedNameFormula(workbook, i), sheetless);
    // The insertion comes last on purpose: a name refused for its formula does not take the key,
    // so a later usable name of the same spelling is still written.
    if (name.name.empty() || !formula || !seen.insert({folded(w.name), w.sheet.value_or(-1)}).second) {
      ++leftOut;
      continue;
    }
    w.formula = std::move(*formula);
    // The filter's name is hidden even when its own flag does not say so.
    w.hidden = name.hidden() || (name.builtIn && name.name == kFilterDatabase);
    w.function = name.function;
    written.push_back(std::move(w));
  }
  // The count is returned even when nothing is written, so dropped names are still reported.
  if (written.empty()) return leftOut;
  out.startElement("definedNames");
  for (const WrittenName& w : written) {
    out.startElement("definedName");
    ooxmlAttribute(out, "name", w.name);
    if (w.sheet) out.attribute("localSheetId", *w.sheet);
    if (w.hidden) out.attribute("hidden", "1");
    if (w.function) out.attribute("function", "1");
    ooxmlTextValue(out, w.formula);
    out.endElement();
  }
  out.endElement();
  return leftOut;
}

}  // namespace qvorn::xlsx
