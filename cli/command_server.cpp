// The server's own commands: register and unregister (the registration store), and
// about (the About box and the property page, as text).

#include <cstdio>
#include <string>
#include <vector>

#include "com/exports.h"
#include "com/property_page.h"
#include "com/registration_store.h"
#include "com/type_library.h"
#include "command.h"
#include "command_options.h"
#include "control/about_box.h"
#include "platform/automation/hresult.h"
#include "platform/text/codepage.h"

namespace qvorn::cli {

namespace {

int report(HRESULT hr, bool registering) {
  std::string where = com::RegistrationStore::defaultPath().string();
  if (succeeded(hr)) {
    std::printf("%s (%s)\n", registering ? "registered" : "unregistered", where.c_str());
    return kExitOk;
  }
  const char* what = hr == SELFREG_E_TYPELIB ? "the type library" : "a class";
  if (registering) {
    std::fprintf(stderr, "qvorn: %s could not be recorded in %s (0x%08X)\n", what, where.c_str(),
                 static_cast<unsigned>(hr));
  } else {
    std::fprintf(stderr, "qvorn: %s is not registered in %s, or could not be removed (0x%08X)\n", what,
                 where.c_str(), static_cast<unsigned>(hr));
  }
  return kExitFailure;
}

void printDialog(const host::DialogDescription& d) {
  std::printf("%s: \"%s\", %d x %d dialog units, %s %d pt\n", text::utf16ToUtf8(d.name).c_str(),
              text::utf16ToUtf8(d.title).c_str(), d.width, d.height, text::utf16ToUtf8(d.fontName).c_str(),
              d.fontSize);
  for (const host::DialogItem& item : d.items) {
    std::printf("  %-14s at %d,%d size %dx%d", text::utf16ToUtf8(item.kind).c_str(), item.x, item.y, item.width,
                item.height);
    if (!item.text.empty()) std::printf("  \"%s\"", text::utf16ToUtf8(item.text).c_str());
    std::printf("\n");
  }
}

}  // namespace

int runRegister(std::span<char* const> args) {
  if (!takesNoArguments("register", args)) return kExitUsage;
  return report(DllRegisterServer(), true);
}

int runUnregister(std::span<char* const> args) {
  if (!takesNoArguments("unregister", args)) return kExitUsage;
  return report(DllUnregisterServer(), false);
}

int runTypeLibrary(std::span<char* const> args) {
  std::vector<std::string> words(args.begin(), args.end());
  std::optional<ParsedArguments> parsed = parseArguments("typelib", words, typeLibraryOptions());
  if (!parsed) return kExitUsage;
  const char* wrong = !parsed->operands.empty()                               ? "takes no file"
                      : parsed->has("--json") && parsed->has("--markdown") ? "--json and --markdown exclude each other"
                                                                            : nullptr;
  if (wrong != nullptr) {
    usageError("typelib", wrong);
    return kExitUsage;
  }
  std::string text = parsed->has("--json")       ? com::typeLibraryJson()
                     : parsed->has("--markdown") ? com::typeLibraryMarkdown()
                                                 : com::describeTypeLibrary();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitOk;
}

int runAbout(std::span<char* const> args) {
  if (!takesNoArguments("about", args)) return kExitUsage;
  printDialog(aboutBoxDescription());
  printDialog(com::PropertyPage::description());
  return kExitOk;
}

}  // namespace qvorn::cli
