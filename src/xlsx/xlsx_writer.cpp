#include "xlsx/xlsx_writer.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/automation/hresult.h"
#include "platform/cfb/replacement_file.h"
#include "platform/cfb/storage_error.h"
#include "platform/text/codepage.h"
#include "xlsx/chartsheet_part.h"
#include "xlsx/ooxml_text.h"
#include "xlsx/package_context.h"
#include "xlsx/part_stream.h"

namespace qvorn::xlsx {

namespace {

constexpr std::size_t kMaxCellText = 32767;
constexpr std::size_t kMaxHeaderFooter = 255;

[[noreturn]] void doesNotFit(const std::string& what) { throw AutomationError(E_INVALIDARG, what); }

std::vector<SheetPlan> planSheets(const CWorkbook& workbook) {
  std::vector<SheetPlan> plans;
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) {
    const model::CWorksheet& sheet = workbook.Worksheets.at(i);
    SheetPlan plan;
    plan.number = i + 1;
    for (std::size_t k = 0; k < sheet.Hyperlinks.size(); ++k) {
      const model::CHyperlink& link = sheet.Hyperlinks.at(k);
      if (link.Type != model::xlHyperlinkWorkbook && link.Type != model::xlHyperlinkNone && !link.Address.empty()) {
        plan.linkRelations.push_back(k);
      }
    }
    plan.comments = !sheet.Comments.empty();
    plan.chartSheet = sheet.SheetType == 2 && !sheet.Charts.empty();
    plans.push_back(std::move(plan));
  }
  return plans;
}

}  // namespace

void XlsxWriter::checkFits(const CWorkbook& workbook) {
  const SharedStringTable& strings = workbook.strings();
  for (std::uint32_t i = 0; i < strings.size(); ++i) {
    if (strings.textAt(i).size() > kMaxCellText && utf16Length(strings.textAt(i)) > kMaxCellText) {
      doesNotFit("shared string " + std::to_string(i) + " is longer than 32767 characters");
    }
  }
  for (std::size_t i = 0; i < workbook.Worksheets.size(); ++i) {
    const model::CPageSetup& setup = workbook.Worksheets.at(i).PageSetup;
    for (const std::string& text : {setup.headerText(), setup.footerText()}) {
      if (utf16Length(text) > kMaxHeaderFooter) {
        doesNotFit("a header or footer of sheet \"" + workbook.Worksheets.at(i).Name + "\" is longer than 255 characters");
      }
    }
  }
}

bool XlsxWriter::write(const std::filesystem::path& target) {
  createFailure_ = cfb::Status::Ok;
  checkFits(workbook_);
  cfb::Status status = cfb::Status::Ok;
  std::optional<cfb::ReplacementFile> file = cfb::ReplacementFile::begin(target, status);
  if (!file) {
    createFailure_ = status;
    return false;
  }
  try {
    writeTo(file->file());
  } catch (const AutomationError&) {
    throw;
  } catch (const model::StreamedCellsChanged&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {  // a thread that cannot start, a failing deflate
    throw AutomationError(E_FAIL, std::string("writing the package: ") + error.what());
  }
  status = file->commit();
  if (status != cfb::Status::Ok) cfb::throwStorageError(status, "replacing the target");
  return true;
}

void XlsxWriter::writeTo(cfb::FileHandle& file) {
  checkFits(workbook_);
  WorkerPool pool(options_.threads != 0 ? options_.threads : defaultThreadCount());
  ZipPackage zip(file, ZipPackage::dosTimeOf(options_.created));
  DeflateQueue deflate(zip, pool);
  PackageContext context{workbook_, options_, zip, pool, deflate, planSheets(workbook_)};
  context.streamed = streamed_;
  for (std::size_t i = 0; i < context.sheets.size(); ++i) context.sheets[i].drawing = context.drawings.sheetDrawing[i];
  writeContentTypes(context);
  writePackageRelationships(context);
  writeCoreProperties(context);
  writeAppProperties(context);
  writeWorkbookPart(context);
  writeWorkbookRelationships(context);
  writeStylesPart(context);
  for (std::size_t i = 0; i < context.externalLinks.size(); ++i) writeExternalLinkPart(context, i);
  for (std::size_t i = 0; i < context.sheets.size(); ++i) {
    if (context.sheets[i].chartSheet) {
      writeChartSheetParts(context, i);
      continue;
    }
    writeSheetPart(context, i);
    if (context.sheets[i].hasRelationships()) writeSheetRelationships(context, i);
    if (context.sheets[i].comments) {
      writeCommentsPart(context, i);
      writeVmlDrawingPart(context, i);
    }
    if (context.sheets[i].drawing != 0) writeDrawingParts(context, i);
  }
  writeMediaParts(context);
  deflate.finish();  // every sheet's rows done: the string cells are counted
  if (*context.streamChanged) throw model::StreamedCellsChanged();
  writeSharedStringsPart(context);
  deflate.finish();
  zip.finish();
  namesLeftOut_ = context.namesLeftOut;
  validationsLeftOut_ = context.validationsLeftOut;
  conditionsLeftOut_ = context.conditionsLeftOut;
}

void writeXmlPart(PackageContext& context, std::string_view name, const std::function<void(xmldom::XmlWriter&)>& body,
                  bool mayPassFourGiB) {
  PartStream stream(context.deflate, context.options.level, name, mayPassFourGiB);
  {
    xmldom::XmlWriter out(stream);
    out.processingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"");
    body(out);
    out.finish();
  }
  stream.finish();
}

void ooxmlTextValue(xmldom::XmlWriter& out, std::string_view ansi) {
  std::string storage;
  out.text(ooxmlText(ansi, storage));
}

void ooxmlAttribute(xmldom::XmlWriter& out, std::string_view name, std::string_view ansi) {
  std::string storage;
  out.attribute(name, ooxmlText(ansi, storage));
}

}  // namespace qvorn::xlsx
