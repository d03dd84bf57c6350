#include "com/class_factories.h"

#include <memory>
#include <mutex>

#include "control/qvorn_ctrl.h"
#include "model/cells.h"
#include "model/column_format.h"
#include "model/comment.h"
#include "model/merged_cell.h"
#include "model/page_setup.h"
#include "model/row_format.h"
#include "model/style.h"
#include "model/worksheet.h"
#include "model/xfont.h"
#include "model/xformat.h"
#include "com/property_page.h"
#include "platform/automation/class_registry.h"

namespace qvorn::com {

using namespace automation;

namespace {

// A new standalone object of a model class, in its default state.
template <class T>
ObjectRef standalone() {
  return makeHandle(std::make_shared<T>());
}

Guid classId(const char* text) { return *Guid::parse(text); }

std::vector<ClassDescription> makeTable() {
  return {
      {CQvornCtrl::kProgId, classId("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B01}"), ClassKind::Control, "Qvorn Control",
       [] { return createControl(); }},
      {"Qvorn.QvornPropPage.1", classId("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B0D}"), ClassKind::PropertyPage,
       "Qvorn Property Page", [] { return createPropertyPage(); }},
      {"Qvorn.RowFormat", classId("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B02}"), ClassKind::AutomationObject,
       "Qvorn.RowFormat", standalone<model::CRowFormat>},
      {"Qvorn.Style", classId("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B05}"), ClassKind::AutomationObject, "Qvorn.Style",
       standalone<model::CStyle>},
      {"Qvorn.Worksheet", classId("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B03}"), ClassKind::AutomationObject,
       "Qvorn.Worksheet", standalone<model::CWorksheet>},
      {"Qvorn.Cell", classId("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B04}"), ClassKind::AutomationObject, "Qvorn.Cell",
       [] { return model::makeStandaloneCell(); }},
      {"Qvorn.Comment", classId("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B06}"), ClassKind::AutomationObject,
       "Qvorn.Comment", standalone<model::CComment>},
      {"Qvorn.HPageBreak", classId("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B07}"), ClassKind::AutomationObject,
       "Qvorn.HPageBreak", standalone<model::CHPageBreak>},
      {"Qvorn.VPageBreak", classId("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B08}"), ClassKind::AutomationObject,
       "Qvorn.VPageBreak", standalone<model::CVPageBreak>},
      {"Qvorn.CellFormat", classId("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B09}"), ClassKind::AutomationObject,
       "Qvorn.CellFormat", standalone<model::CXFormat>},
      {"Qvorn.ColumnFormat", classId("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B0A}"), ClassKind::AutomationObject,
       "Qvorn.ColumnFormat", standalone<model::CColumnFormat>},
      {"Qvorn.MergedCell", classId("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B0B}"), ClassKind::AutomationObject,
       "Qvorn.MergedCell", standalone<model::CMergedCell>},
      {"Qvorn.XFont", classId("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B0C}"), ClassKind::AutomationObject, "Qvorn.XFont",
       standalone<model::CXFont>},
  };
}

void addAll() {
  ClassRegistry& registry = ClassRegistry::instance();
  for (const ClassDescription& c : builtInClasses()) registry.add({c.progId, c.classId.toString(), c.create});
}

}  // namespace

const std::vector<ClassDescription>& builtInClasses() {
  static const std::vector<ClassDescription> table = makeTable();
  return table;
}

const ClassDescription* findClass(const Guid& id) {
  for (const ClassDescription& c : builtInClasses()) {
    if (c.classId == id) return &c;
  }
  return nullptr;
}

void registerBuiltInClasses() {
  static std::once_flag once;
  std::call_once(once, addAll);
}

HRESULT createObject(std::string_view name, ObjectRef* out) {
  registerBuiltInClasses();
  return automation::createObject(name, out);
}

}  // namespace qvorn::com
