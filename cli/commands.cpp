#include "command.h"

#include <cstdio>

#include "version.h"

namespace qvorn::cli {

int runInfo(std::span<char* const> args);
int runDump(std::span<char* const> args);
int runConvert(std::span<char* const> args);
int runXml(std::span<char* const> args);
int runRegister(std::span<char* const> args);
int runUnregister(std::span<char* const> args);
int runAbout(std::span<char* const> args);
int runTypeLibrary(std::span<char* const> args);

std::span<const Command> commands() {
  static const Command table[] = {
      {"info", "summarise a workbook: version, sheets, cells, fonts, formats, strings", "qvorn info FILE", runInfo},
      {"dump", "print a workbook's cells as JSON (--all: with formats and sheet objects), or a sheet as CSV",
       "qvorn dump [--all] FILE | qvorn dump --csv [--formulas] [--sheet NAME|INDEX] FILE", runDump},
      {"convert", "read workbooks of any BIFF version and write them as BIFF8",
       "qvorn convert IN OUT | qvorn convert [-j N] --out DIR IN...", runConvert},
      {"xml", "write workbooks as XML Spreadsheet 2003 (UTF-8)",
       "qvorn xml IN [-o OUT] | qvorn xml [-j N] --out DIR IN...", runXml},
      {"register", "record the classes and the type library in the registration store", "qvorn register",
       runRegister},
      {"unregister", "remove them from the registration store", "qvorn unregister", runUnregister},
      {"about", "show the About box and the property page as text", "qvorn about", runAbout},
      {"typelib", "describe the type library: interfaces, members, DISPIDs, enumerations",
       "qvorn typelib [--json|--markdown]", runTypeLibrary},
      {"version", "print the version", "qvorn version",
       [](std::span<char* const>) -> int {
         std::printf("qvorn %s\n", kVersion);
         return kExitOk;
       }},
  };
  return table;
}

}  // namespace qvorn::cli
