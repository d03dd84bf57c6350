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
#include "platform/automation/class_registry.h"

namespace qvorn::com {

using namespace automation;

namespace {

// A new standalone object of a model class, in its default state.
template <class T>
ObjectRef standalone() {
  return makeHandle(std::make_shared<T>());
}

// Class identifiers are fixed for good: hosts and registrations rely on them.
void addAll() {
  ClassRegistry& registry = ClassRegistry::instance();
  registry.add({CQvornCtrl::kProgId, "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B01}", [] { return createControl(); }});
  registry.add({"Qvorn.RowFormat", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B02}", standalone<model::CRowFormat>});
  registry.add({"Qvorn.Style", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B05}", standalone<model::CStyle>});
  registry.add({"Qvorn.Worksheet", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B03}", standalone<model::CWorksheet>});
  registry.add({"Qvorn.Cell", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B04}", [] { return model::makeStandaloneCell(); }});
  registry.add({"Qvorn.Comment", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B06}", standalone<model::CComment>});
  registry.add({"Qvorn.HPageBreak", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B07}", standalone<model::CHPageBreak>});
  registry.add({"Qvorn.VPageBreak", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B08}", standalone<model::CVPageBreak>});
  registry.add({"Qvorn.CellFormat", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B09}", standalone<model::CXFormat>});
  registry.add({"Qvorn.ColumnFormat", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B0A}", standalone<model::CColumnFormat>});
  registry.add({"Qvorn.MergedCell", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B0B}", standalone<model::CMergedCell>});
  registry.add({"Qvorn.XFont", "{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B0C}", standalone<model::CXFont>});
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
