// [Content_Types].xml: the Override elements, part name to content type. The reader
// follows relationships; the overrides find the workbook of a package whose root
// relationships do not name it.

#include "xlsx/read_package.h"

namespace qvorn::xlsx {

namespace {

class ContentTypesHandler : public xmlread::XmlHandler {
 public:
  explicit ContentTypesHandler(std::map<std::string, std::string>& out) : out_(out) {}
  void startElement(Namespace, std::string_view name, const Attributes& attributes) override {
    if (name != "Override") return;
    std::string part = zip::ZipArchive::foldedName(attributes.get("PartName"));
    if (!part.empty() && out_.size() < kMaxOverrides) out_[part] = std::string(attributes.get("ContentType"));
  }
  void endElement(Namespace, std::string_view) override {}

 private:
  static constexpr std::size_t kMaxOverrides = 1 << 20;
  std::map<std::string, std::string>& out_;
};

}  // namespace

std::map<std::string, std::string> readContentTypeOverrides(const ReadPackage& package) {
  std::map<std::string, std::string> out;
  ContentTypesHandler handler(out);
  package.parsePart("[Content_Types].xml", handler);
  return out;
}

}  // namespace qvorn::xlsx
