#pragma once

// The control's property page ("Qvorn.QvornPropPage.1"): it offers no properties, and
// applying it changes nothing. On this platform a host shows it through its UI callback.

#include "platform/automation/object.h"
#include "platform/host/host_services.h"

namespace qvorn::com {

class PropertyPage final : public automation::Object {
 public:
  // What the page shows: a "Normal" tab with one line of text.
  static host::DialogDescription description();
  // The page binds no control property, so applying it does nothing.
  void apply() {}
};

automation::ObjectRef createPropertyPage();

}  // namespace qvorn::com
