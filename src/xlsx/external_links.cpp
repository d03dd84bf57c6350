// xl/externalLinks/externalLinkN.xml and its relationship to the other file.

#include "xlsx/external_links.h"

#include <algorithm>
#include <cmath>

#include "model/cell_value.h"
#include "model/formula_placement.h"
#include "platform/text/codepage.h"
#include "xlsx/cell_reference.h"
#include "xlsx/package_context.h"
#include "xlsx/relationships.h"

namespace qvorn::xlsx {

namespace {

bool sameFolded(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

// Path text as a URI path: separators as "/", and the characters a URI cannot hold as
// they are (space, "%", "#", "?", controls) escaped; other text stays UTF-8.
std::string uriPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += '/';
    } else if (u <= 0x20 || u == 0x7F || c == '%' || c == '#' || c == '?' || c == '"' || c == '<' || c == '>') {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// <list><item attribute="text"/>...</list>, nothing for no texts.
void writeList(xmldom::XmlWriter& out, std::string_view list, std::string_view item, std::string_view attribute,
               const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  out.startElement(list);
  for (const std::string& text : texts) {
    out.startElement(item);
    ooxmlAttribute(out, attribute, text);
    out.endElement();
  }
  out.endElement();
}

// <cell r=.. t=..><v>..</v></cell>; nothing for an empty one, which no cell means too.
void writeCachedCell(xmldom::XmlWriter& out, const model::CachedCell& cell) {
  using Kind = model::CachedCell::Kind;
  if (cell.kind == Kind::Empty) return;
  out.startElement("cell");
  out.attribute("r", cellReference(cell.row, cell.col));
  switch (cell.kind) {
    case Kind::Number:
      if (!std::isfinite(cell.number)) {
        out.attribute("t", "e");
        out.textElement("v", "#NUM!");
      } else {
        out.textElement("v", cell.number);
      }
      break;
    case Kind::Text:
      out.attribute("t", "str");
      out.startElement("v");
      ooxmlTextValue(out, cell.text);
      out.endElement();
      break;
    case Kind::Boolean:
      out.attribute("t", "b");
      out.textElement("v", cell.number != 0 ? "1" : "0");
      break;
    case Kind::Error: {
      std::string_view error = model::errorText(cell.errorCode());
      out.attribute("t", "e");
      out.textElement("v", error == model::kUnknownErrorText ? std::string_view("#N/A") : error);
      break;
    }
    case Kind::Empty: break;
  }
  out.endElement();
}

// <sheetDataSet> with one <sheetData> per cached sheet, its cells by row; nothing for
// no cache.
void writeSheetDataSet(xmldom::XmlWriter& out, const ExternalLink& link) {
  if (link.cache == nullptr || link.cache->empty()) return;
  out.startElement("sheetDataSet");
  for (const model::CachedSheet& sheet : *link.cache) {
    out.startElement("sheetData");
    out.attribute("sheetId", static_cast<std::int32_t>(sheet.sheet));
    const std::vector<model::CachedCell>& cells = sheet.cells;
    for (std::size_t i = 0; i < cells.size();) {
      std::size_t end = i;
      bool any = false;
      for (; end < cells.size() && cells[end].row == cells[i].row; ++end) {
        any |= cells[end].kind != model::CachedCell::Kind::Empty;
      }
      if (any) {
        out.startElement("row");
        out.attribute("r", static_cast<std::int32_t>(cells[i].row) + 1);
        for (std::size_t k = i; k < end; ++k) writeCachedCell(out, cells[k]);
        out.endElement();
      }
      i = end;
    }
    out.endElement();
  }
  out.endElement();
}

}  // namespace

std::vector<ExternalLink> externalLinksOf(const CWorkbook& workbook) {
  std::vector<ExternalLink> links;
  for (const model::ExternalBook& book : workbook.formulaLinks->books) {
    if (book.kind != model::ExternalBook::Kind::External) continue;
    // No cached values where the workbook says not to save them.
    const std::vector<model::CachedSheet>* cache = workbook.SaveLinkValues != 0 ? &book.cache : nullptr;
    ExternalLink link{model::storedBookPath(book.fileName), book.sheets, book.names, cache};
    if (link.path.empty()) continue;  // no file to point at: its formulas keep their values
    links.push_back(std::move(link));
  }
  return links;
}

std::optional<std::size_t> externalLinkNumber(const std::vector<ExternalLink>& links, std::string_view path) {
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (sameFolded(links[i].path, path)) return i + 1;
  }
  return std::nullopt;
}

std::string externalLinkTarget(std::string_view path) {
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return "file:///" + uriPath(path);
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return "file:" + uriPath(path);
  return uriPath(path);
}

void writeExternalLinkPart(PackageContext& context, std::size_t index) {
  const ExternalLink& link = context.externalLinks.at(index);
  std::string name = "xl/externalLinks/externalLink" + std::to_string(index + 1) + ".xml";
  writeXmlPart(context, name, [&](xmldom::XmlWriter& out) {
    out.startElement("externalLink");
    out.attribute("xmlns", kMainNamespace);
    out.attribute("xmlns:r", kRelationshipsNamespace);
    out.startElement("externalBook");
    out.attribute("r:id", "rId1");
    writeList(out, "sheetNames", "sheetName", "val", link.sheets);
    writeList(out, "definedNames", "definedName", "name", link.names);
    writeSheetDataSet(out, link);
    out.endElement();
    out.endElement();
  });
  writeXmlPart(context, "xl/externalLinks/_rels/externalLink" + std::to_string(index + 1) + ".xml.rels",
               [&](xmldom::XmlWriter& out) {
                 startRelationships(out);
                 relationship(out, "rId1", std::string(kOfficeRelationship) + "externalLinkPath",
                              text::ansiToUtf8(externalLinkTarget(link.path)), true);
                 out.endElement();
               });
}

}  // namespace qvorn::xlsx
