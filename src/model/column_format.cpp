#include "model/column_format.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CColumnFormat::automationClass() {
  static const ClassInfo info = ClassBuilder<CColumnFormat>("ColumnFormat")
          .textField(1, "Key", &CColumnFormat::Key).build();
  return info;
}

const ClassInfo& CColumnFormats::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CColumnFormats> builder("ColumnFormats");
    addCollectionMembers(builder, {"ColumnFormat", true, {0, 1, 3, 4, 5}});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
