#include "model/xformat.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CXFormat::automationClass() {
  static const ClassInfo info = ClassBuilder<CXFormat>("CellFormat")
          .textField(1, "Key", &CXFormat::Key).build();
  return info;
}

const ClassInfo& CXFormats::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CXFormats> builder("CellFormats");
    addCollectionMembers(builder, {"CellFormat", true});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
