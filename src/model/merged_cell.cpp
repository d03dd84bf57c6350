#include "model/merged_cell.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CMergedCell::automationClass() {
  static const ClassInfo info = ClassBuilder<CMergedCell>("MergedCell")
                                    .textField(1, "Key", &CMergedCell::Key)
                                    .field(2, "FirstRow", &CMergedCell::FirstRow)
                                    .field(3, "FirstCol", &CMergedCell::FirstCol)
                                    .field(4, "LastRow", &CMergedCell::LastRow)
                                    .field(5, "LastCol", &CMergedCell::LastCol)
                                    .build();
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
