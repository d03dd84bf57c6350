// qvorn convert IN OUT: reads a workbook of any BIFF version and writes it as BIFF8.
// A failure is told in one line naming the file it concerns.

#include <cstdio>
#include <new>

#include "command.h"
#include "load_workbook.h"
#include "platform/automation/hresult.h"
#include "platform/text/codepage.h"

namespace qvorn::cli {

int runConvert(std::span<char* const> args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "Usage: qvorn convert IN OUT\n");
    return kExitUsage;
  }
  const char* target = args[1];
  std::optional<std::string> name = ansiPath(target);
  if (!name) {
    std::fprintf(stderr, "qvorn: %s: the name has characters that code page %u cannot hold (set QVORN_ACP=65001)\n",
                 target, text::ansiCodePage());
    return kExitFailure;
  }
  std::shared_ptr<CQvornCtrl> control = loadWorkbook(args[0]);
  if (!control) return kExitFailure;
  try {
    if (!control->Write(automation::Variant::bstr(text::ansiToUtf16(*name)))) {
      std::fprintf(stderr, "qvorn: %s: the file cannot be created\n", target);
      return kExitFailure;
    }
  } catch (const AutomationError& error) {
    std::fprintf(stderr, "qvorn: %s: %s\n", target, error.what());
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qvorn: %s: out of memory\n", target);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qvorn::cli
