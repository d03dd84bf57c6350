/*
 * Describes the property page's fixed dialog, whose one item is a static text, and creates the
 * page as a shared automation object.
 */
#include "com/property_page.h"

namespace qvorn::com {

host::DialogDescription PropertyPage::description() {
  host::DialogDescription d;
  d.name = u"PropertyPage";
  d.title = u"Normal";
  d.width = 250;
  d.height = 62;
  d.fontName = u"MS Shell Dlg";
  d.fontSize = 8;
  d.items.push_back({u"static", -1, 14, 24, 229, 16, u"The Property is not provided"});
  return d;
}

automation::ObjectRef createPropertyPage() { return std::make_shared<PropertyPage>(); }

}  // namespace qvorn::com
