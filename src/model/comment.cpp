#include "model/comment.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CComment::automationClass() {
  static const ClassInfo info = ClassBuilder<CComment>("Comment").build();
  return info;
}

const ClassInfo& CComments::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CComments> builder("Comments");
    addCollectionMembers(builder, {"Comment", false});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
