#include "model/row_format.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CRowFormat::automationClass() {
  static const FieldOptions low16 = {.type = VT_I4, .truncate = true};
  static const ClassInfo info = ClassBuilder<CRowFormat>("RowFormat")
                                    .field(0, "Row", &CRowFormat::Row, low16)
                                    .textField(1, "Key", &CRowFormat::Key)
                                    .field(2, "FirstCol", &CRowFormat::FirstCol, low16)
                                    .field(3, "LastCol", &CRowFormat::LastCol, low16)
                                    .field(4, "Height", &CRowFormat::Height)
                                    .field(5, "CellFormatIndex", &CRowFormat::CellFormatIndex)
                                    .boolField(6, "Hidden", &CRowFormat::Hidden)
                                    .field(7, "OutlineLevels", &CRowFormat::OutlineLevels)
                                    .boolField(8, "CollapsedOutline", &CRowFormat::CollapsedOutline)
                                    .build();
  return info;
}

// _NewEnum is answered at DISPID -4 although the type library does not declare it.
const ClassInfo& CRowFormats::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CRowFormats> builder("RowFormats");
    addCollectionMembers(builder, {"RowFormat", true});
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
