#include "model/style.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CStyle::automationClass() {
  static const ClassInfo info = ClassBuilder<CStyle>("Style")
          .textField(1, "Key", &CStyle::Key).build();
  return info;
}

const ClassInfo& CStyles::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CStyles> builder("Styles");
    addCollectionMembers(builder, {"Style", true});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
