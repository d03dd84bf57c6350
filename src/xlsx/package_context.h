#pragma once

// What the part writers share: the workbook, the package being written, the pool, and
// the plan of the parts each sheet has (known before anything is written, since the
// content types and relationships name them first).

#include <atomic>
#include <memory>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/streamed_cells.h"
#include "model/extended_color.h"
#include "model/workbook.h"
#include "model/workbook_view.h"
#include "platform/xmldom/xml_writer.h"
#include "xlsx/drawing_part.h"
#include "xlsx/external_links.h"
#include "xlsx/part_stream.h"
#include "xlsx/worker_pool.h"
#include "xlsx/xlsx_writer.h"
#include "xlsx/zip_package.h"

namespace qvorn::xlsx {

inline constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kPackageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";

struct SheetPlan {
  std::size_t number = 0;                 // 1-based: xl/worksheets/sheet<number>.xml
  std::vector<std::size_t> linkRelations;  // Hyperlinks positions that need a relationship
  bool comments = false;                  // xl/comments<number>.xml and its drawing
  std::size_t drawing = 0;                // xl/drawings/drawing<drawing>.xml; 0 for none
  bool chartSheet = false;                // a chart sheet: xl/chartsheets/sheet<number>.xml (chartsheet_part.h)
  bool hasRelationships() const { return comments || drawing != 0 || !linkRelations.empty(); }
  // The relationship id of hyperlink k of linkRelations, then of the comments and drawing.
  std::string linkId(std::size_t k) const { return "rId" + std::to_string(k + 1); }
  std::string commentsId() const { return "rId" + std::to_string(linkRelations.size() + 1); }
  std::string drawingId() const { return "rId" + std::to_string(linkRelations.size() + 2); }
  std::string drawingPartId() const { return "rId" + std::to_string(linkRelations.size() + 3); }
};

struct PackageContext {
  CWorkbook& workbook;
  const XlsxOptions& options;
  ZipPackage& zip;
  WorkerPool& pool;
  DeflateQueue& deflate;
  std::vector<SheetPlan> sheets;
  DrawingPlan drawings = planDrawings(workbook);  // the sheets' drawings, media and charts
  std::vector<ExternalLink> externalLinks = externalLinksOf(workbook);  // xl/externalLinks/externalLinkN.xml
  // String cells written, for the shared strings' count: added to by the workers that
  // render the sheets' rows (which may outlive a failed write), whole once the deflate
  // queue is finished.
  std::shared_ptr<std::atomic<std::uint64_t>> stringCells = std::make_shared<std::atomic<std::uint64_t>>(0);
  // Sheets whose cells are not in the model but read as their rows are written (null: all are).
  const model::StreamedCells* streamed = nullptr;
  // Set by a worker whose streamed cells were not those indexed: the package is void.
  std::shared_ptr<std::atomic<bool>> streamChanged = std::make_shared<std::atomic<bool>>(false);
  // Defined names the package could not hold (defined_names.h).
  std::size_t namesLeftOut = 0;
  // Data validation rules whose formulas the package could not hold, from every sheet.
  std::atomic<std::size_t> validationsLeftOut{0};
  std::atomic<std::size_t> conditionsLeftOut{0};  // conditional format rules (the same)
  const model::SheetTabs tabs = model::sheetTabs(workbook);  // visibility and the active sheet, as written
};

// Writes one part: the XML declaration, then `body`.
void writeXmlPart(PackageContext& context, std::string_view name, const std::function<void(xmldom::XmlWriter&)>& body,
                  bool mayPassFourGiB = false);

// Model text (ANSI code page) as element text or attribute, with the format's escapes.
void ooxmlTextValue(xmldom::XmlWriter& out, std::string_view ansi);
void ooxmlAttribute(xmldom::XmlWriter& out, std::string_view name, std::string_view ansi);

// The parts, one source each.
void writeContentTypes(PackageContext& context);
void writePackageRelationships(PackageContext& context);
void writeCoreProperties(PackageContext& context);
void writeAppProperties(PackageContext& context);
void writeWorkbookPart(PackageContext& context);
void writeWorkbookRelationships(PackageContext& context);
void writeStylesPart(PackageContext& context);
void writeSheetPart(PackageContext& context, std::size_t sheetIndex);
void writeSheetRelationships(PackageContext& context, std::size_t sheetIndex);
void writeCommentsPart(PackageContext& context, std::size_t sheetIndex);
void writeVmlDrawingPart(PackageContext& context, std::size_t sheetIndex);
void writeSharedStringsPart(PackageContext& context);
// A rich text run's rPr: the font's properties as the styles part writes them.
void writeRunProperties(xmldom::XmlWriter& out, const model::CXFont& font);
// A colour index as the styles part writes it (`<element indexed=..>`); false, and
// nothing written, for an index that names no colour.
bool writeIndexedColor(xmldom::XmlWriter& out, std::string_view element, std::int32_t index);
// A colour as given beside the palette (auto, indexed, ARGB or theme with its tint); nothing for none.
void writeExtendedColor(xmldom::XmlWriter& out, std::string_view element, const model::CExtendedColor& color);
void writeExternalLinkPart(PackageContext& context, std::size_t index);  // with its relationships

}  // namespace qvorn::xlsx
