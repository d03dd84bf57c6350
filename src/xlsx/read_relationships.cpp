// _rels/*.rels parts: each Relationship with its id, type and target. Internal targets
// become part names: relative to the folder of the part the rels belong to, or
// absolute ("/xl/workbook.xml"); "." and ".." steps are resolved and never leave the
// package's root, so no target names anything outside the package.

#include <algorithm>

#include "xlsx/read_package.h"

namespace qvorn::xlsx {

namespace {

// The folder of a part name ("xl/worksheets/sheet1.xml" -> "xl/worksheets/").
std::string_view folderOf(std::string_view part) {
  std::size_t slash = part.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
}

class RelationshipsHandler : public xmlread::XmlHandler {
 public:
  RelationshipsHandler(std::string_view sourcePart, std::vector<Relationship>& out) : source_(sourcePart), out_(out) {}

  void startElement(Namespace, std::string_view name, const Attributes& attributes) override {
    // Some writers put the elements in no namespace; the local name decides.
    if (name != "Relationship") return;
    Relationship relation;
    relation.id = std::string(attributes.get("Id"));
    std::string_view type = attributes.get("Type");
    std::size_t slash = type.find_last_of('/');
    relation.type = std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
    std::string_view mode = attributes.get("TargetMode");
    relation.external = mode == "External";
    std::string_view target = attributes.get("Target");
    relation.target = relation.external ? std::string(target) : resolvePartName(source_, target);
    out_.push_back(std::move(relation));
    if (out_.size() > kMaxRelationships) throw xmlread::XmlError("too many relationships in the rels of " + std::string(source_));
  }
  void endElement(Namespace, std::string_view) override {}

 private:
  static constexpr std::size_t kMaxRelationships = 1 << 20;
  std::string_view source_;
  std::vector<Relationship>& out_;
};

}  // namespace

std::string resolvePartName(std::string_view sourcePart, std::string_view target) {
  std::string joined;
  bool absolute = !target.empty() && (target.front() == '/' || target.front() == '\\');
  if (!absolute) joined = std::string(folderOf(sourcePart));
  joined += target;
  std::vector<std::string_view> steps;
  std::string_view rest = joined;
  while (!rest.empty()) {
    std::size_t slash = rest.find_first_of("/\\");
    std::string_view step = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  std::string out;
  for (std::string_view step : steps) {
    if (!out.empty()) out += '/';
    out += step;
  }
  // A fragment or query is no part of a part name.
  std::size_t mark = out.find_first_of("#?");
  if (mark != std::string::npos) out.resize(mark);
  return out;
}

std::vector<Relationship> readRelationships(const ReadPackage& package, std::string_view partName) {
  std::string_view folder = folderOf(partName);
  std::string rels = std::string(folder) + "_rels/" + std::string(partName.substr(folder.size())) + ".rels";
  std::vector<Relationship> out;
  RelationshipsHandler handler(partName, out);
  package.parsePart(rels, handler);
  return out;
}

const Relationship* findRelationship(const std::vector<Relationship>& relationships, std::string_view type) {
  auto at = std::find_if(relationships.begin(), relationships.end(), [&](const Relationship& r) { return r.type == type; });
  return at == relationships.end() ? nullptr : &*at;
}

const Relationship* findRelationshipById(const std::vector<Relationship>& relationships, std::string_view id) {
  auto at = std::find_if(relationships.begin(), relationships.end(), [&](const Relationship& r) { return r.id == id; });
  return at == relationships.end() ? nullptr : &*at;
}

}  // namespace qvorn::xlsx
