// readXlsx (xlsx_reader.h): the package opened, its parts found through the
// relationships, and each part given to its reader.

#include "xlsx/xlsx_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <future>
#include <new>
#include <stdexcept>

#include "formula/formula_compiler.h"
#include "platform/cfb/ansi_path.h"
#include "platform/zip/mapped_file.h"
#include "xlsx/read_parts.h"
#include "xlsx/worker_pool.h"

namespace qvorn::xlsx {

namespace {

// The workbook part: the root relationships' office document, else the part whose
// content type is a workbook's, else where packages usually keep it.
std::string workbookPartName(ReadPackage& package, const std::vector<Relationship>& root) {
  if (const Relationship* office = findRelationship(root, "officeDocument")) {
    if (!office->external && package.zip.find(office->target)) return office->target;
  }
  for (const auto& [part, type] : readContentTypeOverrides(package)) {
    if (type.find("spreadsheetml.sheet.main") != std::string::npos ||
        type.find("spreadsheetml.template.main") != std::string::npos ||
        type.find(".main+xml") != std::string::npos) {
      if (package.zip.find(part)) return part;
    }
  }
  if (package.zip.find("xl/workbook.xml")) return "xl/workbook.xml";
  throw zip::ZipError("the package holds no workbook part");
}

// The defined names into the link tables, then each one's formula compiled there (a
// name may use names defined after it). A formula the compiler cannot express becomes
// #REF!, so the names keep their positions.
void addDefinedNames(ReadPackage& package, const WorkbookPartInfo& info, const std::vector<std::int32_t>& sheetOf) {
  model::FormulaLinks& links = *package.workbook.formulaLinks;
  std::vector<const WorkbookDefinedName*> kept;
  for (const WorkbookDefinedName& name : info.names) {
    model::DefinedName defined;
    defined.name = name.name;
    defined.builtIn = name.builtIn;
    defined.options = static_cast<std::uint16_t>((name.hidden ? 0x0001 : 0) | (name.builtIn ? 0x0020 : 0));
    if (name.localSheet >= 0) {
      std::size_t local = static_cast<std::size_t>(name.localSheet);
      if (local >= sheetOf.size() || sheetOf[local] < 0) {
        package.warn("defined names of sheets the model does not hold left out");
        continue;
      }
      defined.sheet = static_cast<std::uint16_t>(sheetOf[local] + 1);
    }
    links.names.push_back(std::move(defined));
    kept.push_back(&name);
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    model::DefinedName& defined = links.names[i];
    formula::CompileContext context;
    context.links = &links;
    context.numberedBooks = true;
    context.kind = formula::FormulaKind::Name;
    context.sheet = defined.sheet == 0 ? -1 : defined.sheet - 1;
    formula::CompileResult result = formula::compileFormula(kept[i]->formula, context);
    if (!result.ok() || result.tokens.empty()) {
      package.warn("defined names whose formula the compiler cannot express kept as #REF!");
      result = formula::compileFormula("#REF!");
    }
    defined.tokens = std::move(result.tokens);
    defined.expression = static_cast<std::uint16_t>(result.expression);
  }
}

struct SheetPart {
  std::size_t sheet;  // position among the workbook part's sheets
  std::string name;   // the part
  bool macroSheet;
  bool chartSheet = false;  // kept as a sheet of its type; its chart is not read
};

// Answers the threads the sheets were parsed on.
unsigned readPackage(ReadPackage& package, unsigned threads) {
  CWorkbook& workbook = package.workbook;
  workbook.FileFormat = model::xlOpenXMLWorkbook;
  workbook.Styles.appendDefaults();
  workbook.NumberFormats.resetToBuiltIns();

  // Damaged root relationships leave the other ways to the workbook.
  std::vector<Relationship> root;
  try {
    root = readRelationships(package, "");
  } catch (const xmlread::XmlError&) {
    package.warn("damaged package relationships (_rels/.rels) passed over");
  }
  std::string workbookPart = workbookPartName(package, root);
  readDocumentProperties(package, root);
  WorkbookPartInfo info = readWorkbookPart(package, workbookPart);
  workbook.DateSystem1904 = info.date1904 ? 1 : 0;
  workbook.Protection = info.protection;
  const WorkbookCalculation& calculation = info.calculation;
  workbook.SaveLinkValues = calculation.SaveLinkValues;
  if (info.hasCalculation) {
    workbook.Calculation = calculation.Calculation;
    workbook.CalculateBeforeSave = calculation.CalculateBeforeSave;
    workbook.Iteration = calculation.Iteration;
    workbook.MaxIterations = calculation.MaxIterations;
    workbook.MaxChange = calculation.MaxChange;
    workbook.PrecisionAsDisplayed = calculation.PrecisionAsDisplayed;
    workbook.ReferenceStyle = calculation.ReferenceStyle;
  }
  std::vector<Relationship> relationships = readRelationships(package, workbookPart);

  if (const Relationship* theme = findRelationship(relationships, "theme")) readThemePart(package, theme->target);
  // A macro-enabled workbook's VBA project: the model has no place for it.
  if (findRelationship(relationships, "vbaProject") != nullptr) workbook.passedOver.add(model::ContentKind::VisualBasic);

  const Relationship* strings = findRelationship(relationships, "sharedStrings");
  RichTextRuns rich;
  if (strings) rich = readSharedStringsPart(package, strings->target);
  const Relationship* styles = findRelationship(relationships, "styles");
  readStylesPart(package, styles ? std::string_view(styles->target) : std::string_view());
  addRichTextRuns(package, rich);

  // The sheets the model holds: worksheets, and macro and dialog sheets, whose parts are
  // laid out as worksheets are; chart sheets, without their charts. Sheets of other kinds,
  // and sheets whose part the relationships do not name, are counted and left out.
  std::vector<std::int32_t> sheetOf(info.sheets.size(), -1);
  std::vector<SheetPart> parts;
  for (std::size_t i = 0; i < info.sheets.size(); ++i) {
    const WorkbookSheet& sheet = info.sheets[i];
    const Relationship* target = findRelationshipById(relationships, sheet.relationId);
    if (target == nullptr || target->external || !package.zip.find(target->target)) {
      package.warn("sheets without a part left out");
      continue;
    }
    bool macro = target->type == "xlMacrosheet" || target->type == "xlIntlMacrosheet";
    if (target->type == "chartsheet") {
      package.warn("charts of chart sheets left out");
      sheetOf[i] = static_cast<std::int32_t>(parts.size());
      parts.push_back(SheetPart{i, target->target, false, true});
      continue;
    }
    if (target->type != "worksheet" && target->type != "dialogsheet" && !macro) {
      package.warn("sheets of a kind the model does not hold (" + target->type + ") left out");
      continue;
    }
    sheetOf[i] = static_cast<std::int32_t>(parts.size());
    parts.push_back(SheetPart{i, target->target, macro});
  }
  model::FormulaLinks& links = *workbook.formulaLinks;
  links.biffVersion = 8;
  for (const SheetPart& part : parts) links.sheetNames.push_back(info.sheets[part.sheet].name);
  // The other files, numbered from 1 in this order by the formulas; one that cannot be
  // read keeps its place (its formulas then keep their values).
  for (const std::string& id : info.externalReferences) {
    const Relationship* link = findRelationshipById(relationships, id);
    model::ExternalBook book;
    if (link == nullptr || link->external || !readExternalLinkPart(package, link->target, book)) {
      package.warn("external links without their part or file left out");
      book = model::ExternalBook();
      book.kind = model::ExternalBook::Kind::External;
    }
    links.books.push_back(std::move(book));
  }
  addDefinedNames(package, info, sheetOf);

  std::vector<std::size_t> positions;
  for (const SheetPart& part : parts) {
    model::CWorksheet sheet;
    sheet.Name = info.sheets[part.sheet].name;
    sheet.Visible = info.sheets[part.sheet].visible;
    if (part.chartSheet) sheet.SheetType = 2;
    positions.push_back(workbook.Worksheets.append(std::move(sheet)));
  }
  // Every sheet parsed into its own store, on as many threads as are given, and joined
  // in sheet order, so the model does not depend on the threads.
  SheetContext context{workbook.DateSystem1904 != 0, workbook.strings().size()};
  // The first sheet (in sheet order) whose parse failed: the read is refused with its
  // error, so sheets after it are left unparsed, or given up between chunks. Sheets
  // before it still run, as their own failure would be the one reported.
  std::atomic<std::size_t> firstFailure{parts.size()};
  WorkerPool pool(static_cast<unsigned>(std::clamp<std::size_t>(parts.size(), 1, threads)));
  std::vector<std::future<SheetWork>> parsed;
  parsed.reserve(parts.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    model::CWorksheet& sheet = workbook.Worksheets.at(positions[k]);
    const std::string& name = parts[k].name;
    if (parts[k].chartSheet) {
      parsed.push_back(pool.submit([] { return SheetWork{}; }));
      continue;
    }
    parsed.push_back(pool.submit([&package, &sheet, &name, &context, &firstFailure, k] {
      auto abandoned = [&firstFailure, k] { return firstFailure.load(std::memory_order_relaxed) < k; };
      if (abandoned()) return SheetWork{};
      try {
        return parseWorksheetPart(package, name, sheet, context, abandoned);
      } catch (const PartAbandoned&) {
        return SheetWork{};
      } catch (...) {
        std::size_t known = firstFailure.load(std::memory_order_relaxed);
        while (k < known && !firstFailure.compare_exchange_weak(known, k, std::memory_order_relaxed)) {
        }
        throw;
      }
    }));
  }
  // Sheet k is joined as soon as it is parsed, while later ones are still parsed; a
  // failure is passed on once every parse has ended, since they use the package.
  std::exception_ptr failure;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    try {
      SheetWork work = parsed[k].get();
      if (!failure) {
        joinWorksheet(package, workbook.Worksheets.at(positions[k]), static_cast<std::int32_t>(positions[k]),
                      parts[k].macroSheet, work);
      }
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);

  auto tab = [&](std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= sheetOf.size()) return 0;
    // A tab the model does not hold gives way to the next worksheet.
    for (std::size_t k = static_cast<std::size_t>(index); k < sheetOf.size(); ++k) {
      if (sheetOf[k] >= 0) return sheetOf[k];
    }
    return 0;
  };
  if (info.hasView) workbook.WorkbookWindow = info.window;
  workbook.WorkbookWindow.SelectedWorksheet = tab(info.activeTab);
  workbook.WorkbookWindow.FirstSheet = tab(info.firstSheet);
  return pool.threads();
}

}  // namespace

bool looksLikeZip(std::span<const std::uint8_t> head) {
  if (head.size() < 4 || head[0] != 'P' || head[1] != 'K') return false;
  return (head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6);
}

XlsxReadResult readXlsxBytes(CWorkbook& workbook, std::span<const std::uint8_t> bytes, const XlsxReadOptions& options) {
  XlsxReadResult result;
  try {
    zip::ZipArchive archive(bytes, options.limits);
    ReadPackage package(archive, workbook);
    // Threads pay off for sheets of some size: 0 takes one per processor from 4 MiB of
    // sheet XML, else one.
    unsigned threads = options.threads;
    if (threads == 0) {
      std::uint64_t sheetBytes = 0;
      for (const zip::ZipEntry& entry : archive.entries()) {
        if (entry.name.find("sheet") != std::string::npos) sheetBytes += entry.uncompressedSize;
      }
      threads = sheetBytes >= (std::uint64_t{4} << 20) ? defaultThreadCount() : 1;
    }
    result.sheetThreads = readPackage(package, std::max(1u, threads));
    result.warnings = package.warningLines();
    result.ok = true;
  } catch (const zip::ZipError& error) {
    result.problem = error.what();
  } catch (const xmlread::XmlError& error) {
    result.problem = error.what();
  } catch (const std::length_error& error) {
    result.problem = std::string("a part too large for the model: ") + error.what();
  }
  return result;
}

XlsxReadResult readXlsx(CWorkbook& workbook, const XlsxReadOptions& options) {
  XlsxReadResult result;
  std::optional<std::filesystem::path> path = cfb::pathFromAnsi(workbook.FileName);
  if (!path) {
    result.problem = "no such file";
    return result;
  }
  zip::MappedFile file;
  if (!file.open(path->string(), result.problem)) return result;
  return readXlsxBytes(workbook, file.bytes(), options);
}

}  // namespace qvorn::xlsx
