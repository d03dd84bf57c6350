#pragma once

#include "platform/automation/dispatch.h"

namespace qvorn::model {

struct CWorkbookWindow {
  friend bool operator==(const CWorkbookWindow&, const CWorkbookWindow&) = default;
  static const automation::ClassInfo& automationClass();
};

struct CPane {
  friend bool operator==(const CPane&, const CPane&) = default;
  static const automation::ClassInfo& automationClass();
};

struct CWorksheetWindow {
  CPane Pane;

  friend bool operator==(const CWorksheetWindow&, const CWorksheetWindow&) = default;
  static const automation::ClassInfo& automationClass();
};

struct COutlineSettings {
  friend bool operator==(const COutlineSettings&, const COutlineSettings&) = default;
  static const automation::ClassInfo& automationClass();
};

}  // namespace qvorn::model
