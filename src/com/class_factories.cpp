#include "com/class_factories.h"

#include <memory>
#include <mutex>

#include "control/qvorn_ctrl.h"
#include "model/cells.h"
#include "model/worksheet.h"
#include "platform/automation/class_registry.h"

namespace qvorn::com {

using namespace automation;

namespace {

// Class identifiers are fixed for good: hosts and registrations rely on them.
void addAll() {
  ClassRegistry& registry = ClassRegistry::instance();
  registry.add({CQvornCtrl::kProgId, "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B01}", [] { return createControl(); }});
  registry.add({"Qvorn.Worksheet", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B03}",
                [] { return makeHandle(std::make_shared<model::CWorksheet>()); }});
  registry.add({"Qvorn.Cell", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B04}", [] { return model::makeStandaloneCell(); }});
}

}  // namespace

void registerBuiltInClasses() {
  static std::once_flag once;
  std::call_once(once, addAll);
}

HRESULT createObject(std::string_view name, ObjectRef* out) {
  registerBuiltInClasses();
  return automation::createObject(name, out);
}

}  // namespace qvorn::com
