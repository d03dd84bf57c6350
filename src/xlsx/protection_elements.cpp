/*
 * Turns the model's protection records into XML elements on the caller's writer. Each public
 * function returns before opening its element when nothing is protected, and otherwise adds the
 * password first, then the flags that are set.
 */
#include "xlsx/protection_elements.h"

#include <cstdio>
#include <string>

#include "xlsx/sheet_protection_actions.h"

namespace qvorn::xlsx {

namespace {

// A zero hash stands for no password and adds no attribute. Otherwise the low 16 bits are written
// as four padded digits, so 0x1A becomes "001A".
void passwordAttribute(xmldom::XmlWriter& out, const char* name, std::int32_t hash) {
  if (hash == 0) return;
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(hash & 0xFFFF));
  out.attribute(name, std::string_view(text));
}

}  // namespace

void writeWorkbookProtection(xmldom::XmlWriter& out, const model::CWorkbookProtection& protection) {
  if (!protection.isProtected()) return;
  out.startElement("workbookProtection");
  passwordAttribute(out, "workbookPassword", protection.PasswordHash);
  if (protection.ProtectStructure != 0) out.attribute("lockStructure", "1");
  if (protection.ProtectWindows != 0) out.attribute("lockWindows", "1");
  out.endElement();
}

void writeSheetProtection(xmldom::XmlWriter& out, const model::CSheetProtection& protection) {
  if (!protection.isProtected()) return;
  out.startElement("sheetProtection");
  passwordAttribute(out, "password", protection.PasswordHash);
  out.attribute("sheet", "1");
  if (protection.ProtectDrawingObjects != 0) out.attribute("objects", "1");
  if (protection.ProtectScenarios != 0) out.attribute("scenarios", "1");
  // An action is written just where its state differs from the table's default: one locked by
  // default but allowed here gives "0", and one still locked adds nothing.
  for (const SheetProtectionAction& a : kSheetProtectionActions) {
    bool locked = !protection.allows(a.action);
    if (locked != a.lockedByDefault) out.attribute(a.name, locked ? "1" : "0");
  }
  out.endElement();
}

}  // namespace qvorn::xlsx
