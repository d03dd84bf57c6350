#include "model/worksheet.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

void CWorksheet::CalcDimensions() {
  CellBounds b = Cells.store.scanBounds();
  UsedFirstRow = b.firstRow;
  UsedLastRow = b.lastRow;
  UsedFirstCol = b.firstCol;
  UsedLastCol = b.lastCol;
}

void CWorksheets::clear() {
  KeyedCollection::clear();
  strings.clear();
}

const ClassInfo& CWorksheet::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CWorksheet>("Worksheet")
          .textField(1, "Name", &CWorksheet::Name)
          .boolField(2, "TransitionExpEval", &CWorksheet::TransitionExpEval)
          .boolField(3, "TransitionFormEntry", &CWorksheet::TransitionFormEntry)
          .field(4, "StandardColWidth", &CWorksheet::StandardColWidth)
          .field(5, "StandardRowHeight", &CWorksheet::StandardRowHeight)
          .field(6, "Zoom", &CWorksheet::Zoom)
          .field(7, "UsedFirstRow", &CWorksheet::UsedFirstRow, {.type = VT_I4, .readOnly = true})
          .field(8, "UsedFirstCol", &CWorksheet::UsedFirstCol, {.type = VT_I4, .readOnly = true})
          .field(9, "UsedLastRow", &CWorksheet::UsedLastRow, {.type = VT_I4, .readOnly = true})
          .field(10, "UsedLastCol", &CWorksheet::UsedLastCol, {.type = VT_I4, .readOnly = true})
          .object(11, "OutlineSettings", "IOutlineSettings*", &CWorksheet::OutlineSettings)
          .object(12, "HPageBreaks", "IHPageBreaks*", &CWorksheet::HPageBreaks)
          .object(13, "VPageBreaks", "IVPageBreaks*", &CWorksheet::VPageBreaks)
          .object(14, "PageSetup", "IPageSetup*", &CWorksheet::PageSetup)
          .object(15, "ColumnFormats", "IColumnFormats*", &CWorksheet::ColumnFormats)
          .object(16, "RowFormats", "IRowFormats*", &CWorksheet::RowFormats)
          .object(17, "Comments", "IComments*", &CWorksheet::Comments)
          .object(18, "WorksheetWindow", "IWorksheetWindow*", &CWorksheet::WorksheetWindow)
          .object(19, "MergedCells", "IMergedCells*", &CWorksheet::MergedCells)
          .object(20, "Hyperlinks", "IHyperlinks*", &CWorksheet::Hyperlinks)
          .object(21, "Cells", "ICells*", &CWorksheet::Cells)
          // TRUE and FALSE (-1 and 0) are the visible and hidden values already.
          .property(
              22, "Visible", VT_I4, "XlSheetVisibility", {},
              [](CWorksheet& self, Args) { return Variant::i4(self.Visible); },
              [](CWorksheet& self, Args, const Variant& value) {
                std::int32_t v = value.type() == VT_BOOL ? (coerceToBool(value) ? xlSheetVisible : xlSheetHidden)
                                                          : coerceToI4(value);
                if (v != xlSheetVisible && v != xlSheetHidden && v != xlSheetVeryHidden) {
                  throw AutomationError(E_INVALIDARG, "Visible is xlSheetVisible, xlSheetHidden or xlSheetVeryHidden");
                }
                self.Visible = v;
              })
          .object(23, "Tab", "ITab*", &CWorksheet::Tab)
          .object(24, "Protection", "ISheetProtection*", &CWorksheet::Protection)
          .method(30, "CalcDimensions", VT_EMPTY, {},
                  [](CWorksheet& self, Args) {
                    self.CalcDimensions();
                    return Variant();
                  })
          .build();
  return info;
}

const ClassInfo& CWorksheets::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CWorksheets>("Worksheets")
          .methodRef(
              0, "Item", VT_DISPATCH, {{"Index", VT_VARIANT}},
              [](const std::shared_ptr<CWorksheets>& self, Args args) {
                Position p = self->resolve(args[0], false);
                return p ? dispatchOf(self->shared(*p)) : Variant::dispatch(nullptr);
              },
              "IWorksheet*")
          .property(
              1, "Count", VT_I4, "I4", {},
              [](CWorksheets& self, Args) { return Variant::i4(static_cast<std::int32_t>(self.size())); },
              [](CWorksheets& self, Args, const Variant& value) {
                std::int32_t count = coerceToI4(value);
                if (count < 0) throw AutomationError(E_INVALIDARG, "Worksheets.Count cannot be negative");
                self.setCount(static_cast<std::size_t>(count));
              })
          .method(2, "Add", VT_I4, {{"Worksheet", VT_VARIANT}},
                  [](CWorksheets& self, Args args) {
                    std::shared_ptr<CWorksheet> sheet = elementArgument<CWorksheet>(args[0]);
                    if (!sheet) return Variant::i4(-1);
                    return Variant::i4(static_cast<std::int32_t>(self.append(*sheet)));
                  })
          .method(3, "Remove", VT_EMPTY, {{"Index", VT_VARIANT}},
                  [](CWorksheets& self, Args args) {
                    if (Position p = self.resolve(args[0], true)) self.removeAt(*p);
                    return Variant();
                  })
          .method(4, "Clear", VT_EMPTY, {},
                  [](CWorksheets& self, Args) {
                    self.clear();
                    return Variant();
                  })
          .propertyRef(DISPID_NEWENUM, "_NewEnum", VT_UNKNOWN, "IUnknown*", {},
                       [](const std::shared_ptr<CWorksheets>& self, Args) { return newEnum(self); })
          .build();
  return info;
}

}  // namespace qvorn::model
