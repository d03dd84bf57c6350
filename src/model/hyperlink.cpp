#include "model/hyperlink.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CHyperlink::automationClass() {
  static const ClassInfo info = ClassBuilder<CHyperlink>("Hyperlink").build();
  return info;
}

const ClassInfo& CHyperlinks::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CHyperlinks> builder("Hyperlinks");
    addCollectionMembers(builder, {"Hyperlink", false});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
