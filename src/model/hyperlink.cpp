#include "model/hyperlink.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CHyperlink::automationClass() {
  static const ClassInfo info = ClassBuilder<CHyperlink>("Hyperlink")
                                    .field(0, "Type", &CHyperlink::Type, {.typeName = "XlHyperlinkType"})
                                    .field(1, "FirstRow", &CHyperlink::FirstRow)
                                    .field(2, "FirstCol", &CHyperlink::FirstCol)
                                    .field(3, "LastRow", &CHyperlink::LastRow)
                                    .field(4, "LastCol", &CHyperlink::LastCol)
                                    .textField(5, "Address", &CHyperlink::Address)
                                    .textField(6, "SubAddress", &CHyperlink::SubAddress)
                                    .textField(7, "TargetFrame", &CHyperlink::TargetFrame)
                                    .textField(8, "TextToDisplay", &CHyperlink::TextToDisplay)
                                    .textField(9, "ScreenTip", &CHyperlink::ScreenTip)
                                    .build();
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
