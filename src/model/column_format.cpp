#include "model/column_format.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

Position CColumnFormats::findByColumn(std::int32_t col) const {
  for (std::size_t i = 0; i < size(); ++i) {
    if (at(i).covers(col)) return i;
  }
  return std::nullopt;
}

const ClassInfo& CColumnFormat::automationClass() {
  static const ClassInfo info = ClassBuilder<CColumnFormat>("ColumnFormat")
                                    .field(0, "Width", &CColumnFormat::Width)
                                    .textField(1, "Key", &CColumnFormat::Key)
                                    .field(2, "FirstCol", &CColumnFormat::FirstCol)
                                    .field(3, "LastCol", &CColumnFormat::LastCol)
                                    .field(4, "CellFormatIndex", &CColumnFormat::CellFormatIndex)
                                    .boolField(5, "Hidden", &CColumnFormat::Hidden)
                                    .field(6, "OutlineLevels", &CColumnFormat::OutlineLevels)
                                    .boolField(7, "CollapsedOutline", &CColumnFormat::CollapsedOutline)
                                    .build();
  return info;
}

// ItemByColumn takes DISPID 2, moving Add, Remove and Clear to 3, 4 and 5. The type
// library declares Add's Key required; an omitted one is taken as the empty key.
const ClassInfo& CColumnFormats::automationClass() {
  static const ClassInfo info = [] {
    ClassBuilder<CColumnFormats> builder("ColumnFormats");
    addCollectionMembers(builder, {"ColumnFormat", true, {.item = 0, .count = 1, .add = 3, .remove = 4, .clear = 5}});
    builder.methodRef(
        2, "ItemByColumn", VT_DISPATCH, {{"Col", VT_I4}},
        [](const std::shared_ptr<CColumnFormats>& self, Args args) {
          Position p = self->findByColumn(args[0].i4());
          return p ? dispatchOf(self->shared(*p)) : Variant::dispatch(nullptr);
        },
        "IColumnFormat*");
    return builder.build();
  }();
  return info;
}

}  // namespace qvorn::model
