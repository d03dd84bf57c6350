#include "model/page_setup.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CPageSetup::automationClass() {
  static const ClassInfo info = ClassBuilder<CPageSetup>("PageSetup").build();
  return info;
}

const ClassInfo& CHPageBreak::automationClass() {
  static const ClassInfo info = ClassBuilder<CHPageBreak>("HPageBreak").textField(1, "Key", &CHPageBreak::Key).build();
  return info;
}

const ClassInfo& CHPageBreaks::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CHPageBreaks> builder("HPageBreaks");
    addCollectionMembers(builder, {"HPageBreak", true});
    return builder.build();
  }();
  return info;
}

const ClassInfo& CVPageBreak::automationClass() {
  static const ClassInfo info = ClassBuilder<CVPageBreak>("VPageBreak").textField(1, "Key", &CVPageBreak::Key).build();
  return info;
}

const ClassInfo& CVPageBreaks::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CVPageBreaks> builder("VPageBreaks");
    addCollectionMembers(builder, {"VPageBreak", true});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
