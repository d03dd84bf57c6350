// xl/externalLinks/externalLinkN.xml, in the order of the workbook's externalReference
// elements: each other file's path (its externalLinkPath relationship, a URI, as the
// binary format's path: "dir\file.xls", "C:\dir\file.xls", "\\server\share\file.xls"),
// sheet names, the names the workbook uses from it and the values cached of its cells, as
// an ExternalBook of the link tables. Formulas name the link by its number ("[1]Sheet1!A1"),
// which the compiler resolves through these books.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "model/cell_store.h"
#include "model/cell_value.h"
#include "xlsx/cell_reference.h"
#include "xlsx/read_parts.h"

namespace qvorn::xlsx {

namespace {

constexpr std::size_t kMaxItems = 65535;     // sheets, names or cached cells of one link
constexpr std::size_t kMaxValue = 1 << 16;   // bytes of one cached value

// A link's target URI as a Windows path: "file:///C:/a/b.xls" as "C:\a\b.xls",
// "file://server/share/b.xls" as "\\server\share\b.xls", "a/b%20c.xls" as "a\b c.xls".
std::string windowsPath(std::string_view uri) {
  std::string path;
  if (uri.rfind("file:///", 0) == 0) {
    uri.remove_prefix(8);
  } else if (uri.rfind("file://", 0) == 0) {
    uri.remove_prefix(7);
    path = "\\\\";
  } else if (uri.rfind("file:", 0) == 0) {
    uri.remove_prefix(5);
  }
  for (std::size_t i = 0; i < uri.size(); ++i) {
    char c = uri[i];
    if (c == '%' && i + 2 < uri.size() + 0 && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
      path += static_cast<char>(std::strtol(std::string(uri.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      path += c == '/' ? '\\' : c;
    }
  }
  return path;
}

// A Windows path as the binary format encodes a file name (decodedFileName reads it):
// "\x01", then "\x01" and the volume letter ("@" for a share) or "\x02" for the root,
// "\x04" for each parent step, directories apart by "\x03".
std::string encodedPath(std::string_view path) {
  std::string out = "\x01";
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') {
    out += '\x01';
    out += path[0];
    path.remove_prefix(3);
  } else if (path.rfind("\\\\", 0) == 0) {
    out += "\x01@";
    path.remove_prefix(2);
  } else if (path.rfind("\\", 0) == 0) {
    out += '\x02';  // the root of the current volume
    path.remove_prefix(1);
  }
  while (path.rfind("..\\", 0) == 0) {
    out += '\x04';
    path.remove_prefix(3);
  }
  for (char c : path) out += c == '\\' ? '\x03' : c;
  return out;
}

std::uint8_t errorCodeOf(std::string_view text) {
  for (std::uint8_t code : {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A}) {
    if (model::errorText(code) == text) return code;
  }
  return 0x2A;
}

class ExternalLinkHandler : public xmlread::XmlHandler {
 public:
  explicit ExternalLinkHandler(model::ExternalBook& book) : book_(book) {}

  void startElement(Namespace ns, std::string_view name, const Attributes& a) override {
    if (ns != Namespace::Spreadsheet) return;
    if (name == "externalBook") {
      relationId = std::string(a.get(Namespace::Relationships, "id"));
    } else if (name == "sheetName") {
      if (book_.sheets.size() >= kMaxItems) throw xmlread::XmlError("external link: too many sheets");
      book_.sheets.push_back(modelText(a.get("val")));
    } else if (name == "definedName") {
      if (book_.names.size() >= kMaxItems) throw xmlread::XmlError("external link: too many names");
      book_.names.push_back(modelText(a.get("name")));
    } else if (name == "sheetData") {
      std::int64_t sheet = integerAttribute(a.get("sheetId"), -1);
      inSheet_ = sheet >= 0 && sheet < static_cast<std::int64_t>(kMaxItems);
      if (inSheet_) book_.cache.push_back({static_cast<std::uint16_t>(sheet), {}});
    } else if (name == "cell" && inSheet_) {
      auto cell = parseCellReference(a.get("r"));
      inCell_ = cell && cell->row < model::CCellStore::kRows && cell->col < model::CCellStore::kCols &&
                book_.cache.back().cells.size() < kMaxItems * 16;
      if (!inCell_) return;
      row_ = static_cast<std::uint16_t>(cell->row);
      col_ = static_cast<std::uint8_t>(cell->col);
      type_ = std::string(a.get("t"));
      value_.clear();
    } else if (name == "v" && inCell_) {
      inValue_ = true;
    }
  }

  void endElement(Namespace ns, std::string_view name) override {
    if (ns != Namespace::Spreadsheet) return;
    if (name == "v") {
      inValue_ = false;
    } else if (name == "cell" && inCell_) {
      inCell_ = false;
      using Kind = model::CachedCell::Kind;
      model::CachedCell cell;
      cell.row = row_;
      cell.col = col_;
      if (type_ == "s" || type_ == "str" || type_ == "inlineStr") {
        cell.kind = Kind::Text;
        cell.text = modelText(value_);
      } else if (type_ == "b") {
        cell.kind = Kind::Boolean;
        cell.number = value_ == "1" || value_ == "true" ? 1 : 0;
      } else if (type_ == "e") {
        cell.kind = Kind::Error;
        cell.number = errorCodeOf(value_);
      } else {
        double number = numberAttribute(value_, std::nan(""));
        if (std::isnan(number)) return;
        cell.kind = Kind::Number;
        cell.number = number;
      }
      book_.cache.back().cells.push_back(std::move(cell));
    } else if (name == "sheetData") {
      inSheet_ = false;
    }
  }

  void text(std::string_view piece) override {
    if (inValue_ && value_.size() + piece.size() <= kMaxValue) value_.append(piece);
  }

  std::string relationId;

 private:
  model::ExternalBook& book_;
  bool inSheet_ = false, inCell_ = false, inValue_ = false;
  std::uint16_t row_ = 0;
  std::uint8_t col_ = 0;
  std::string type_, value_;
};

}  // namespace

bool readExternalLinkPart(ReadPackage& package, std::string_view part, model::ExternalBook& book) {
  book = model::ExternalBook();
  book.kind = model::ExternalBook::Kind::External;
  ExternalLinkHandler handler(book);
  if (!package.parsePart(part, handler)) return false;
  std::vector<Relationship> relationships = readRelationships(package, part);
  const Relationship* target = findRelationshipById(relationships, handler.relationId);
  if (target == nullptr || target->target.empty()) return false;
  book.fileName = encodedPath(modelText(windowsPath(target->target)));
  // The cached cells of each sheet in row then column order, as the model keeps them.
  for (model::CachedSheet& sheet : book.cache) {
    std::stable_sort(sheet.cells.begin(), sheet.cells.end(), [](const model::CachedCell& x, const model::CachedCell& y) {
      return x.row != y.row ? x.row < y.row : x.col < y.col;
    });
  }
  return true;
}

}  // namespace qvorn::xlsx
