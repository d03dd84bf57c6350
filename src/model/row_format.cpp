#include "model/row_format.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CRowFormat::automationClass() {
  static const ClassInfo info = ClassBuilder<CRowFormat>("RowFormat")
          .textField(1, "Key", &CRowFormat::Key).build();
  return info;
}

const ClassInfo& CRowFormats::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CRowFormats> builder("RowFormats");
    addCollectionMembers(builder, {"RowFormat", true});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
