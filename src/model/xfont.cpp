#include "model/xfont.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CXFont::automationClass() {
  static const ClassInfo info = ClassBuilder<CXFont>("XFont")
          .textField(1, "Key", &CXFont::Key).build();
  return info;
}

const ClassInfo& CXFonts::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CXFonts> builder("XFonts");
    addCollectionMembers(builder, {"XFont", true});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
