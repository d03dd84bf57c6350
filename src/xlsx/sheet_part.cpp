// xl/worksheets/sheetN.xml: the sheet's properties, views, default sizes and columns,
// its rows (sheet_rows.h), then merged ranges, hyperlinks, print settings, page breaks
// and the drawing of its comments, in the order the schema requires.

#include <algorithm>
#include <optional>

#include "model/table_layout.h"
#include "xlsx/auto_filter_element.h"
#include "xlsx/cell_reference.h"
#include "xlsx/conditional_format_element.h"
#include "xlsx/data_validation_element.h"
#include "xlsx/formula_spelling.h"
#include "xlsx/package_context.h"
#include "xlsx/protection_elements.h"
#include "xlsx/part_stream.h"
#include "xlsx/sheet_rows.h"
#include "xlsx/sheet_settings.h"

namespace qvorn::xlsx {

namespace {

using xmldom::XmlWriter;

void writeDimension(XmlWriter& out, const model::CellBounds& bounds, std::size_t cellCount) {
  out.startElement("dimension");
  if (cellCount == 0) {
    out.attribute("ref", "A1");
  } else {
    out.attribute("ref", std::string_view(rangeReference(bounds.firstRow, bounds.firstCol, bounds.lastRow, bounds.lastCol)));
  }
  out.endElement();
}

void writeFormatDefaults(XmlWriter& out, const model::CWorksheet& sheet) {
  std::uint8_t rowLevels = 0, colLevels = 0;
  for (std::size_t i = 0; i < sheet.RowFormats.size(); ++i) rowLevels = std::max(rowLevels, sheet.RowFormats.at(i).OutlineLevels);
  for (std::size_t i = 0; i < sheet.ColumnFormats.size(); ++i) {
    colLevels = std::max(colLevels, sheet.ColumnFormats.at(i).OutlineLevels);
  }
  out.startElement("sheetFormatPr");
  out.attribute("baseColWidth", sheet.StandardColWidth);
  out.attribute("defaultRowHeight", sheet.StandardRowHeight);
  if (rowLevels != 0) out.attribute("outlineLevelRow", std::min<std::uint8_t>(rowLevels, 7));
  if (colLevels != 0) out.attribute("outlineLevelCol", std::min<std::uint8_t>(colLevels, 7));
  out.endElement();
}

void writeColumns(XmlWriter& out, const model::CColumnFormats& formats) {
  std::vector<model::ColumnRun> runs = model::columnRuns(formats);
  if (runs.empty()) return;
  out.startElement("cols");
  for (const model::ColumnRun& run : runs) {
    const model::CColumnFormat& format = *run.format;
    out.startElement("col");
    out.attribute("min", static_cast<std::int32_t>(run.first + 1));
    out.attribute("max", static_cast<std::int32_t>(run.last + 1));
    out.attribute("width", format.Width);
    if (format.CellFormatIndex > 0) out.attribute("style", format.CellFormatIndex);
    if (format.Hidden != 0) out.attribute("hidden", "1");
    out.attribute("customWidth", "1");
    if (format.OutlineLevels != 0) out.attribute("outlineLevel", std::min<std::uint8_t>(format.OutlineLevels, 7));
    if (format.CollapsedOutline != 0) out.attribute("collapsed", "1");
    out.endElement();
  }
  out.endElement();
}

// Merged ranges that hold a cell, without any that overlaps an earlier one (readers
// refuse overlapping ranges; the first range decides, as for the other writers).
void writeMergedCells(XmlWriter& out, const model::CMergedCells& merged) {
  struct Range {
    std::int32_t firstRow, firstCol, lastRow, lastCol;
  };
  std::vector<Range> kept;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const model::CMergedCell& m = merged.at(i);
    Range r{static_cast<std::uint16_t>(m.FirstRow), static_cast<std::uint8_t>(m.FirstCol),
            static_cast<std::uint16_t>(m.LastRow), static_cast<std::uint8_t>(m.LastCol)};
    if (r.lastRow < r.firstRow || r.lastCol < r.firstCol || (r.firstRow == r.lastRow && r.firstCol == r.lastCol)) continue;
    bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const Range& k) {
      return r.firstRow <= k.lastRow && k.firstRow <= r.lastRow && r.firstCol <= k.lastCol && k.firstCol <= r.lastCol;
    });
    if (!overlaps) kept.push_back(r);
  }
  if (kept.empty()) return;
  out.startElement("mergeCells");
  out.attribute("count", static_cast<std::int32_t>(kept.size()));
  for (const Range& r : kept) {
    out.startElement("mergeCell");
    out.attribute("ref", std::string_view(rangeReference(static_cast<std::uint32_t>(r.firstRow), static_cast<std::uint32_t>(r.firstCol),
                                                         static_cast<std::uint32_t>(r.lastRow), static_cast<std::uint32_t>(r.lastCol))));
    out.endElement();
  }
  out.endElement();
}

void writeHyperlinks(XmlWriter& out, const CWorkbook& workbook, const model::CWorksheet& sheet, const SheetPlan& plan) {
  if (sheet.Hyperlinks.empty()) return;
  std::optional<FormulaSpelling> spelling;  // for places in the workbook, whose sheets the package may rename
  bool any = false;
  for (std::size_t k = 0; k < sheet.Hyperlinks.size(); ++k) {
    const model::CHyperlink& link = sheet.Hyperlinks.at(k);
    auto relation = std::find(plan.linkRelations.begin(), plan.linkRelations.end(), k);
    bool external = relation != plan.linkRelations.end();
    if (!external && link.SubAddress.empty()) continue;  // leads nowhere
    if (link.FirstRow < 0 || link.FirstCol < 0 || link.LastRow < link.FirstRow || link.LastCol < link.FirstCol ||
        link.LastRow > 0xFFFF || link.LastCol > 0xFF) {
      continue;
    }
    if (!any) out.startElement("hyperlinks");
    any = true;
    out.startElement("hyperlink");
    out.attribute("ref", std::string_view(rangeReference(static_cast<std::uint32_t>(link.FirstRow), static_cast<std::uint32_t>(link.FirstCol),
                                                         static_cast<std::uint32_t>(link.LastRow), static_cast<std::uint32_t>(link.LastCol))));
    if (external) out.attribute("r:id", std::string_view(plan.linkId(static_cast<std::size_t>(relation - plan.linkRelations.begin()))));
    if (!link.SubAddress.empty()) {
      if (!spelling) spelling.emplace(workbook);
      ooxmlAttribute(out, "location", spelling->location(link.SubAddress));
    }
    if (!link.ScreenTip.empty()) ooxmlAttribute(out, "tooltip", link.ScreenTip);
    if (!link.TextToDisplay.empty()) ooxmlAttribute(out, "display", link.TextToDisplay);
    out.endElement();
  }
  if (any) out.endElement();
}

}  // namespace

void writeSheetPart(PackageContext& context, std::size_t sheetIndex) {
  model::CWorksheet& sheet = context.workbook.Worksheets.at(sheetIndex);
  const SheetPlan& plan = context.sheets[sheetIndex];
  const model::StreamedSheetCells* streamed = context.streamed ? context.streamed->sheet(sheetIndex) : nullptr;
  model::CellBounds bounds = streamed ? streamed->bounds() : sheet.Cells.store.scanBounds();
  std::size_t cellCount = streamed ? streamed->cellCount() : sheet.Cells.store.cellCount();
  sheet.UsedFirstRow = bounds.firstRow;
  sheet.UsedLastRow = bounds.lastRow;
  sheet.UsedFirstCol = bounds.firstCol;
  sheet.UsedLastCol = bounds.lastCol;
  std::string name = "xl/worksheets/sheet" + std::to_string(plan.number) + ".xml";
  PartStream stream(context.deflate, context.options.level, name);
  {
    XmlWriter out(stream);
    out.processingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"");
    out.startElement("worksheet");
    out.attribute("xmlns", kMainNamespace);
    out.attribute("xmlns:r", kRelationshipsNamespace);
    writeSheetProperties(out, sheet);
    writeDimension(out, bounds, cellCount);
    writeSheetViews(out, sheet, context.tabs.selected[sheetIndex]);
    writeFormatDefaults(out, sheet);
    writeColumns(out, sheet.ColumnFormats);
    out.startElement("sheetData");
    out.flush();
    if (streamed) {
      writeStreamedRows(stream, sheet, *streamed, context.workbook, context.pool, context.options.level,
                        {context.stringCells, context.streamChanged});
    } else {
      writeSheetRows(stream, sheet, context.workbook, context.pool, context.options.level, context.stringCells);
    }
    out.endElement();
    writeSheetProtection(out, sheet.Protection);
    writeAutoFilter(out, context.workbook, sheetIndex);
    writeMergedCells(out, sheet.MergedCells);
    std::size_t conditionsLeftOut = 0;
    writeConditionalFormats(out, context.workbook, sheetIndex, conditionsLeftOut);
    context.conditionsLeftOut += conditionsLeftOut;
    std::size_t validationsLeftOut = 0;
    writeDataValidations(out, context.workbook, sheetIndex, validationsLeftOut);
    context.validationsLeftOut += validationsLeftOut;
    writeHyperlinks(out, context.workbook, sheet, plan);
    writePrintSettings(out, sheet);
    if (plan.drawing != 0) {
      out.startElement("drawing");
      out.attribute("r:id", std::string_view(plan.drawingPartId()));
      out.endElement();
    }
    if (plan.comments) {
      out.startElement("legacyDrawing");
      out.attribute("r:id", std::string_view(plan.drawingId()));
      out.endElement();
    }
    out.endElement();
    out.finish();
  }
  stream.finish();
}

}  // namespace qvorn::xlsx
