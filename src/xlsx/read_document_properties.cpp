// docProps/core.xml, the part the package relationships name as the core properties:
// the user who last saved the workbook (cp:lastModifiedBy, else dc:creator) as its
// UserName, which the binary format keeps in WRITEACCESS. The model keeps no other
// document property, so the rest of core.xml and app.xml is passed over.

#include "xlsx/read_parts.h"

namespace qvorn::xlsx {

namespace {

constexpr std::size_t kMaxName = 4096;  // bytes of a user name

class CorePropertiesHandler : public xmlread::XmlHandler {
 public:
  void startElement(Namespace, std::string_view name, const Attributes&) override {
    collecting_ = name == "lastModifiedBy" ? &lastModifiedBy : name == "creator" ? &creator : nullptr;
    if (collecting_ != nullptr) collecting_->clear();
  }
  void endElement(Namespace, std::string_view) override { collecting_ = nullptr; }
  void text(std::string_view piece) override {
    if (collecting_ != nullptr && collecting_->size() + piece.size() <= kMaxName) collecting_->append(piece);
  }

  std::string lastModifiedBy, creator;

 private:
  std::string* collecting_ = nullptr;
};

}  // namespace

void readDocumentProperties(ReadPackage& package, const std::vector<Relationship>& root) {
  const Relationship* core = findRelationship(root, "core-properties");
  std::string part = core != nullptr && !core->external ? core->target : "docProps/core.xml";
  CorePropertiesHandler handler;
  try {
    if (!package.parsePart(part, handler)) return;
  } catch (const xmlread::XmlError&) {
    package.warn("damaged document properties (" + part + ") passed over");
    return;
  }
  const std::string& name = handler.lastModifiedBy.empty() ? handler.creator : handler.lastModifiedBy;
  package.workbook.UserName = modelText(name);
}

}  // namespace qvorn::xlsx
