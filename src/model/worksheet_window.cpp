#include "model/worksheet_window.h"

#include "platform/automation/class_builder.h"

namespace qvorn::model {

using namespace automation;

const ClassInfo& CWorkbookWindow::automationClass() {
  static const ClassInfo info = ClassBuilder<CWorkbookWindow>("WorkbookWindow").build();
  return info;
}

const ClassInfo& CPane::automationClass() {
  static const ClassInfo info = ClassBuilder<CPane>("Pane").build();
  return info;
}

const ClassInfo& CWorksheetWindow::automationClass() {
  static const ClassInfo info =
      ClassBuilder<CWorksheetWindow>("WorksheetWindow").object(15, "Pane", "IPane*", &CWorksheetWindow::Pane).build();
  return info;
}

const ClassInfo& COutlineSettings::automationClass() {
  static const ClassInfo info = ClassBuilder<COutlineSettings>("OutlineSettings").build();
  return info;
}

}  // namespace qvorn::model
