/*
 * Writes the server's entries into a RegistrationStore and removes them again. Both directions
 * load the store, change the type library and save, then change the classes and save again, so the
 * error code tells which half failed. The section helpers build the names for both directions,
 * which must agree for unregistering to find what registering wrote.
 */
#include "com/registration.h"

#include <dlfcn.h>

#include <filesystem>

#include "com/class_factories.h"

namespace qvorn::com {

using namespace automation;

const Guid kTypeLibraryId = *Guid::parse("{7D4B2C10-3A5E-4F61-9B2D-0C1E5A7F3B00}");

namespace {

std::string typeLibrarySection() { return "TypeLib " + kTypeLibraryId.toString() + " " + kTypeLibraryVersion; }
std::string classSection(const ClassDescription& c) { return "CLSID " + c.classId.toString(); }
std::string progIdSection(const ClassDescription& c) { return std::string("ProgID ") + c.progId; }

RegistrationStore::Section classEntry(const ClassDescription& c, const std::string& server) {
  RegistrationStore::Section s = {{"name", c.userTypeName}, {"progid", c.progId}, {"server", server},
                                  {"threading", "Apartment"}};
  if (c.kind == ClassKind::Control) {
    s.push_back({"control", "yes"});
    s.push_back({"toolboxbitmap", server + ",1"});
    // Stored in decimal: 0x20491 is written as 132241.
    s.push_back({"miscstatus", std::to_string(kControlMiscStatus)});
    s.push_back({"typelib", kTypeLibraryId.toString() + " " + kTypeLibraryVersion});
  }
  if (c.kind == ClassKind::AutomationObject) s.push_back({"programmable", "yes"});
  return s;
}

}  // namespace

std::string modulePath() {
  Dl_info info{};
  // dladdr finds the module from an address inside it, here that of this function. The path is
  // empty when the lookup fails.
  if (dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code ec;
  std::filesystem::path path = std::filesystem::canonical(info.dli_fname, ec);
  // When the path cannot be resolved, the loader's own name for the module is used as it is.
  return ec ? std::string(info.dli_fname) : path.string();
}

HRESULT registerServer(RegistrationStore& store) {
  if (!store.load()) return SELFREG_E_TYPELIB;
  const std::string server = modulePath();
  store.set(typeLibrarySection(), {{"name", kTypeLibraryName},
                                   {"helpstring", kTypeLibraryHelpString},
                                   {"helpfile", kTypeLibraryHelpFile},
                                   {"lcid", std::to_string(kTypeLibraryLocale)},
                                   {"path", server}});
  if (!store.save()) return SELFREG_E_TYPELIB;
  for (const ClassDescription& c : builtInClasses()) {
    store.set(classSection(c), classEntry(c, server));
    // The property page is registered by class identifier alone.
    if (c.kind != ClassKind::PropertyPage) store.set(progIdSection(c), {{"clsid", c.classId.toString()}});
  }
  return store.save() ? S_OK : SELFREG_E_CLASS;
}

HRESULT unregisterServer(RegistrationStore& store) {
  // A missing file loads as an empty store, so unregistering a second time ends here.
  if (!store.load() || !store.has(typeLibrarySection())) return SELFREG_E_TYPELIB;
  store.erase(typeLibrarySection());
  if (!store.save()) return SELFREG_E_TYPELIB;
  for (const ClassDescription& c : builtInClasses()) {
    store.erase(classSection(c));
    // The property page has no ProgID section; erasing an absent one does nothing.
    store.erase(progIdSection(c));
  }
  return store.save() ? S_OK : SELFREG_E_CLASS;
}

}  // namespace qvorn::com
