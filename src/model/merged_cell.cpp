#include "model/merged_cell.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CMergedCell::automationClass() {
  static const ClassInfo info = ClassBuilder<CMergedCell>("MergedCell")
          .textField(1, "Key", &CMergedCell::Key).build();
  return info;
}

const ClassInfo& CMergedCells::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CMergedCells> builder("MergedCells");
    addCollectionMembers(builder, {"MergedCell", true});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
