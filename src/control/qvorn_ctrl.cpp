#include "control/qvorn_ctrl.h"

#include "biff/file_code_page.h"
#include "control/about_box.h"
#include "formula/cell_formula.h"
#include "model/palette.h"
#include "platform/automation/class_builder.h"
#include "xml/xml_sheet_writer.h"

namespace qvorn {

using namespace automation;

CQvornCtrl::CQvornCtrl() {
  formula::installFormulaText();
  workbook.ResetContent();
}

void CQvornCtrl::markModified() {
  modified_ = true;
  if (onModified_) onModified_();
}

namespace {

struct WorkbookOf {
  CWorkbook& operator()(CQvornCtrl& control) const { return control.workbook; }
};

}  // namespace

const ClassInfo& CQvornCtrl::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CQvornCtrl>("Qvorn")
          .afterEveryPut([](CQvornCtrl& control) { control.markModified(); })
          .textFieldOf(1, "FileName", WorkbookOf{}, &CWorkbook::FileName)
          .property(
              2, "FileFormat", VT_UI1, "XlExcelVersion", {},
              [](CQvornCtrl& c, Args) { return Variant::ui1(static_cast<std::uint8_t>(c.workbook.FileFormat)); },
              [](CQvornCtrl& c, Args, const Variant& v) { c.workbook.FileFormat = coerce(v, VT_UI1).ui1(); })
          .textFieldOf(3, "UserName", WorkbookOf{}, &CWorkbook::UserName)
          .boolFieldOf(4, "ReadOnlyRecommended", WorkbookOf{}, &CWorkbook::ReadOnlyRecommended)
          .boolFieldOf(5, "DateSystem1904", WorkbookOf{}, &CWorkbook::DateSystem1904)
          .boolFieldOf(6, "SaveLinkValues", WorkbookOf{}, &CWorkbook::SaveLinkValues)
          .boolFieldOf(7, "PrecisionAsDisplayed", WorkbookOf{}, &CWorkbook::PrecisionAsDisplayed)
          .boolFieldOf(8, "AcceptLabelsInFormulas", WorkbookOf{}, &CWorkbook::AcceptLabelsInFormulas)
          .fieldOf(9, "DisplayDrawingObjects", WorkbookOf{}, &CWorkbook::DisplayDrawingObjects,
                   {.typeName = "XlDisplayDrawingObjects"})
          .fieldOf(10, "Calculation", WorkbookOf{}, &CWorkbook::Calculation, {.typeName = "XlCalculation"})
          .boolFieldOf(11, "CalculateBeforeSave", WorkbookOf{}, &CWorkbook::CalculateBeforeSave)
          .boolFieldOf(12, "Iteration", WorkbookOf{}, &CWorkbook::Iteration)
          .fieldOf(13, "MaxIterations", WorkbookOf{}, &CWorkbook::MaxIterations)
          .fieldOf(14, "MaxChange", WorkbookOf{}, &CWorkbook::MaxChange)
          .fieldOf(15, "ReferenceStyle", WorkbookOf{}, &CWorkbook::ReferenceStyle, {.typeName = "XlReferenceStyle"})
          .objectOf(16, "WorkbookWindow", "IWorkbookWindow*", WorkbookOf{}, &CWorkbook::WorkbookWindow)
          .objectOf(17, "Worksheets", "IWorksheets*", WorkbookOf{}, &CWorkbook::Worksheets)
          .objectOf(18, "XFonts", "IXFonts*", WorkbookOf{}, &CWorkbook::XFonts)
          .objectOf(19, "NumberFormats", "INumberFormats*", WorkbookOf{}, &CWorkbook::NumberFormats)
          .objectOf(20, "Styles", "IStyles*", WorkbookOf{}, &CWorkbook::Styles)
          .objectOf(21, "CellFormats", "ICellFormats*", WorkbookOf{}, &CWorkbook::CellFormats)
          .objectOf(23, "Protection", "IWorkbookProtection*", WorkbookOf{}, &CWorkbook::Protection)
          .property(
              22, "Colors", VT_I4, "I4", {{"Index", VT_I4}},
              [](CQvornCtrl&, Args args) { return Variant::i4(model::ColorPalette::instance().entry(args[0].i4())); },
              [](CQvornCtrl&, Args args, const Variant& v) {
                model::ColorPalette::instance().setEntry(args[0].i4(), coerceToI4(v));
              })
          .method(DISPID_ABOUTBOX, "AboutBox", VT_EMPTY, {},
                  [](CQvornCtrl& c, Args) {
                    showAboutBox(c.host);
                    return Variant();
                  })
          .method(31, "Read", VT_BOOL, {{"FileName", VT_VARIANT, true}},
                  [](CQvornCtrl& c, Args args) { return Variant::boolean(c.Read(args[0]).ok()); })
          .method(32, "Write", VT_BOOL, {{"FileName", VT_VARIANT, true}},
                  [](CQvornCtrl& c, Args args) { return Variant::boolean(c.Write(args[0])); })
          .method(33, "WriteXML", VT_BSTR, {},
                  [](CQvornCtrl& c, Args) {
                    // Built whole before it is answered: a failure raises an automation
                    // error and hands back no text.
                    return Variant::bstr(xml::XmlSheetWriter(c.workbook, xml::environmentOf(c.host)).toUtf16());
                  })
          .method(34, "ResetContent", VT_EMPTY, {},
                  [](CQvornCtrl& c, Args) {
                    c.workbook.ResetContent();
                    return Variant();
                  })
          .method(35, "InitContent", VT_EMPTY, {},
                  [](CQvornCtrl& c, Args) {
                    c.workbook.InitContent();
                    return Variant();
                  })
          .method(36, "AddSSTString", VT_I4, {{"strValue", VT_BSTR}},
                  [](CQvornCtrl& c, Args args) {
                    std::string text = text::utf16ToAnsi(args[0].bstr());
                    return Variant::i4(static_cast<std::int32_t>(c.workbook.strings().findOrAdd(text)));
                  })
          .method(37, "GetSSTString", VT_BSTR, {{"Index", VT_I4}},
                  [](CQvornCtrl& c, Args args) {
                    return Variant::bstr(text::ansiToUtf16(c.workbook.strings().textAt(args[0].i4())));
                  })
          .method(38, "WriteXLSX", VT_BOOL, {{"FileName", VT_VARIANT, true}},
                  [](CQvornCtrl& c, Args args) { return Variant::boolean(c.WriteXLSX(args[0])); })
          .property(
              39, "Password", VT_BSTR, "BSTR", {}, {},
              [](CQvornCtrl& c, Args, const Variant& v) {
                Variant text = coerce(v, VT_BSTR);
                c.setPassword(text.bstr());
                std::u16string& held = const_cast<std::u16string&>(text.bstr());
                crypto::wipe(held.data(), held.size() * sizeof(char16_t));
              })
          .property(
              40, "FileCodePage", VT_I4, "I4", {},
              [](CQvornCtrl& c, Args) { return Variant::i4(static_cast<std::int32_t>(c.fileCodePage)); },
              [](CQvornCtrl& c, Args, const Variant& v) {
                std::int32_t page = coerceToI4(v);
                if (page < 0 || (page != 0 && biff::codePageOfRecordValue(static_cast<std::uint32_t>(page)) == 0)) {
                  throw AutomationError(E_INVALIDARG, "FileCodePage names no code page that 8-bit text is read in");
                }
                c.fileCodePage = static_cast<std::uint32_t>(page);
              })
          .build();
  return info;
}

ObjectRef createControl() { return makeHandle(std::make_shared<CQvornCtrl>()); }

}  // namespace qvorn
