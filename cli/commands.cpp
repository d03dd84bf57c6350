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
       "qvorn dump [--all] FILE | qvorn dump --csv [--formulas] [--sheet NAME|INDEX] FILE\n"
       "Each cell is [row, col, kind, value, format]; a number that is infinite or not a number is\n"
       "the string \"Infinity\", \"-Infinity\" or \"NaN\" (in CSV the same words, unquoted).",
       runDump},
      {"convert", "read workbooks of any BIFF version and write them as .xls (BIFF8), .xlsx, .xml or .csv by OUT's extension",
       "qvorn convert [--to xls|xml|xlsx|csv] [--sheet NAME|INDEX] [-j THREADS] [--encrypt-password-file FILE] IN OUT | "
       "qvorn convert [-j N] [--to FORMAT] --out DIR IN...",
       runConvert},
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
