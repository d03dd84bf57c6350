/*
 * Renders the object model as a text listing and as a JSON document. typeLibraryInterfaces()
 * builds its list once per process, pairing each interface name with the class's ClassInfo. Both
 * renderers walk that list and its members, then typeLibraryEnumerations(), and append to one
 * string. Members are read from the ClassInfo that automationClass() returns, so one added there
 * appears in both outputs without a change here.
 */
#include "com/type_library.h"

#include <cstdio>

#include "com/class_factories.h"
#include "com/registration.h"
#include "control/qvorn_ctrl.h"
#include "model/xformat_border.h"

namespace qvorn::com {

using namespace automation;

const std::vector<InterfaceDescription>& typeLibraryInterfaces() {
  using namespace model;
  static const std::vector<InterfaceDescription> interfaces = [] {
    std::vector<InterfaceDescription> all;
    auto add = [&](std::string interfaceName, const ClassInfo& info) {
      // Keeps the address of the ClassInfo, not a copy, so the object automationClass() refers to
      // must live as long as the list.
      all.push_back({std::move(interfaceName), info.name(), &info});
    };
    // Added by hand because its interface name does not follow the loop's rule of "I" plus the
    // class name.
    add("_DQvorn", CQvornCtrl::automationClass());
    for (const ClassInfo* info :
         {&CWorksheets::automationClass(), &CWorksheet::automationClass(), &CCells::automationClass(),
          &CCell::automationClass(), &CRowFormats::automationClass(), &CRowFormat::automationClass(),
          &CColumnFormats::automationClass(), &CColumnFormat::automationClass(), &CMergedCells::automationClass(),
          &CMergedCell::automationClass(), &CHyperlinks::automationClass(), &CHyperlink::automationClass(),
          &CComments::automationClass(), &CComment::automationClass(), &CPageSetup::automationClass(),
          &CHPageBreaks::automationClass(), &CHPageBreak::automationClass(), &CVPageBreaks::automationClass(),
          &CVPageBreak::automationClass(), &CWorksheetWindow::automationClass(), &CPane::automationClass(),
          &COutlineSettings::automationClass(), &CWorkbookWindow::automationClass(), &CXFonts::automationClass(),
          &CXFont::automationClass(), &CXFormats::automationClass(), &CXFormat::automationClass(),
          &CBorders::automationClass(), &CBorder::automationClass(), &CInterior::automationClass(),
          &CNumberFormats::automationClass(), &CStyles::automationClass(), &CStyle::automationClass()}) {
      add("I" + info->name(), *info);
    }
    return all;
  }();
  return interfaces;
}

namespace {

// Compares "Qvorn." plus the class name with each ProgID, as in "Qvorn.Style" for Style; the
// control is matched by its kind, whatever its ProgID. An empty result means that no creatable
// class matches, and the listing then leaves the identifier out.
std::string classIdOf(const std::string& className) {
  for (const ClassDescription& c : builtInClasses()) {
    std::string progId = c.progId;
    if (progId == "Qvorn." + className || (className == "Qvorn" && c.kind == ClassKind::Control)) {
      return c.classId.toString();
    }
  }
  return {};
}

std::string access(const MemberInfo& m) {
  if (m.kind == MemberKind::Method) return "method";
  return m.readOnly() ? "get" : "get put";
}

// A method gets parentheses even without parameters, a property only when it has some. Optional
// parameters stand in square brackets, so a method with a required a and an optional b ends in the
// form "(Type a, [Type b])".
std::string signature(const MemberInfo& m) {
  std::string out = m.typeName + " " + m.name;
  if (m.kind == MemberKind::Method || !m.params.empty()) {
    out += "(";
    for (std::size_t i = 0; i < m.params.size(); ++i) {
      const ParamInfo& p = m.params[i];
      if (i) out += ", ";
      // The first three characters of the type's name are cut off. The name must have at least
      // that many, since substr throws when it starts past the end.
      std::string param = std::string(varTypeName(p.type).substr(3)) + " " + p.name;
      out += p.optional ? "[" + param + "]" : param;
    }
    out += ")";
  }
  return out;
}

// Quotes and backslashes get a backslash in front, so that they do not end or alter the JSON
// string: a"b becomes "a\"b".
void appendJson(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string describeTypeLibrary() {
  std::string out = std::string("library ") + kTypeLibraryName + " " + kTypeLibraryId.toString() + " version " +
                    kTypeLibraryVersion + ", locale " + std::to_string(kTypeLibraryLocale) + ", \"" +
                    kTypeLibraryHelpString + "\"\n";
  for (const InterfaceDescription& i : typeLibraryInterfaces()) {
    std::string id = classIdOf(i.className);
    out += "\ninterface " + i.interfaceName + "  (class " + i.className + (id.empty() ? "" : " " + id) + ")\n";
    for (const MemberInfo& m : i.members->members()) {
      char line[256];
      // The DISPID is right-aligned in five places and the access word padded to eight, which
      // holds the longest, "get put", so the signatures line up.
      std::snprintf(line, sizeof line, "  %5d  %-8s %s\n", m.id, access(m).c_str(), signature(m).c_str());
      out += line;
    }
  }
  for (const EnumerationDescription& e : typeLibraryEnumerations()) {
    out += "\nenum " + e.name + "\n";
    for (const EnumerationMember& m : e.members) out += "  " + m.name + " = " + std::to_string(m.value) + "\n";
  }
  return out;
}

// Unlike the text listing, this gives no class identifiers for the interfaces and no locale.
std::string typeLibraryJson() {
  std::string out = "{\"library\": ";
  appendJson(out, kTypeLibraryName);
  out += ", \"id\": ";
  appendJson(out, kTypeLibraryId.toString());
  out += ", \"version\": ";
  appendJson(out, kTypeLibraryVersion);
  out += ", \"interfaces\": [";
  bool firstInterface = true;
  for (const InterfaceDescription& i : typeLibraryInterfaces()) {
    // The comma goes before each element except the first, because JSON allows none after the
    // last. Members and enumerations are separated the same way.
    out += firstInterface ? "\n  {\"name\": " : ",\n  {\"name\": ";
    firstInterface = false;
    appendJson(out, i.interfaceName);
    out += ", \"class\": ";
    appendJson(out, i.className);
    out += ", \"members\": [";
    bool firstMember = true;
    for (const MemberInfo& m : i.members->members()) {
      out += firstMember ? "\n    {\"dispid\": " : ",\n    {\"dispid\": ";
      firstMember = false;
      out += std::to_string(m.id) + ", \"name\": ";
      appendJson(out, m.name);
      out += ", \"kind\": ";
      appendJson(out, m.kind == MemberKind::Method ? "method" : "property");
      out += ", \"type\": ";
      appendJson(out, m.typeName);
      out += ", \"read_only\": ";
      // A method is always reported as false, whatever readOnly() returns for it.
      out += m.kind == MemberKind::Property && m.readOnly() ? "true" : "false";
      out += ", \"parameters\": [";
      for (std::size_t p = 0; p < m.params.size(); ++p) {
        out += p ? ", {\"name\": " : "{\"name\": ";
        appendJson(out, m.params[p].name);
        out += ", \"type\": ";
        appendJson(out, std::string(varTypeName(m.params[p].type).substr(3)));
        out += m.params[p].optional ? ", \"optional\": true}" : ", \"optional\": false}";
      }
      out += "]}";
    }
    out += "]}";
  }
  out += "],\n \"enumerations\": [";
  bool firstEnum = true;
  for (const EnumerationDescription& e : typeLibraryEnumerations()) {
    out += firstEnum ? "\n  {\"name\": " : ",\n  {\"name\": ";
    firstEnum = false;
    appendJson(out, e.name);
    // The values form an object keyed by name, such as {"a": 1, "b": 2}, not an array. Names must
    // be unique within an enumeration for a reader to keep them all.
    out += ", \"members\": {";
    for (std::size_t k = 0; k < e.members.size(); ++k) {
      if (k) out += ", ";
      appendJson(out, e.members[k].name);
      out += ": " + std::to_string(e.members[k].value);
    }
    out += "}}";
  }
  out += "]}\n";
  return out;
}

}  // namespace qvorn::com
