/*
 * Describes the control's fixed About dialog and passes it to the host's UI callback. Without that
 * callback nothing is shown, and the caller is not told.
 */
#include "control/about_box.h"

namespace qvorn {

host::DialogDescription aboutBoxDescription() {
  host::DialogDescription d;
  d.name = u"AboutBox";
  d.title = u"About Qvorn Control";
  d.width = 290;
  d.height = 71;
  d.fontName = u"MS Shell Dlg";
  d.fontSize = 8;
  d.items = {
      {u"icon", -1, 7, 7, 20, 20, u""},
      {u"static", -1, 40, 10, 170, 8, u"Qvorn Control, Version 1.2"},
      {u"defpushbutton", 1, 230, 7, 53, 13, u"Close(&C)"},
  };
  return d;
}

void showAboutBox(const host::HostServices& host) {
  if (host.ui) host.ui(aboutBoxDescription());
}

}  // namespace qvorn
