#include "command.h"

#include <cstdio>

#include "command_options.h"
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
      {"info", "summarise workbooks: version, sheets, cells, fonts, formats, strings", "qvorn info [OPTIONS] FILE...",
       runInfo, {}, true},
      {"dump", "print workbooks' cells as JSON (--all: with formats and sheet objects), or a sheet as CSV",
       "qvorn dump [--all] FILE...\n"
       "       qvorn dump --csv [--formulas] [--raw] [--sheet NAME|INDEX] FILE\n"
       "One file gives one JSON document; several give JSON Lines, a document a line, each naming\n"
       "its \"file\". \"file_format\" is the Excel version of the file (1 BIFF2, 2 BIFF3, 3 BIFF4,\n"
       "4 BIFF5, 5 BIFF7, 6 BIFF8), \"file_format_name\" the same in words. Each cell is\n"
       "[row, col, kind, value, format] (and the formula of a formula cell); a number that is\n"
       "infinite or not a number is the string \"Infinity\", \"-Infinity\" or \"NaN\" (in CSV the\n"
       "same words, unquoted). CSV shows dates as ISO 8601 (2024-01-02, 2024-01-02 13:45:00,\n"
       "13:45:00 as the cell's format shows), numbers without an exponent up to 15 digits before\n"
       "or 10 zeros after the point, booleans TRUE and FALSE, errors by their text.",
       runDump, dumpOptions(), true},
      {"convert", "read workbooks of any BIFF version and write them as .xls (BIFF8), .xlsx, .xml or .csv by OUT's extension",
       "qvorn convert [OPTIONS] IN OUT\n"
       "       qvorn convert [OPTIONS] --out DIR IN...\n"
       "OUT's extension names the format (.xls, .xlsx, .xml, .csv) unless --to does. A CSV is the\n"
       "first sheet, or the one --sheet names, or every sheet with --all-sheets; with --out, every\n"
       "sheet of each workbook (DIR/book.Sheet1.csv, ...) unless --sheet names one.",
       runConvert, convertOptions(), true},
      {"xml", "write workbooks as XML Spreadsheet 2003 (UTF-8)",
       "qvorn xml [OPTIONS] IN [-o OUT]\n"
       "       qvorn xml [OPTIONS] --out DIR IN...",
       runXml, xmlOptions(), true},
      {"register", "record the classes and the type library in the registration store", "qvorn register",
       runRegister},
      {"unregister", "remove them from the registration store", "qvorn unregister", runUnregister},
      {"about", "show the About box and the property page as text", "qvorn about", runAbout},
      {"typelib", "describe the type library: interfaces, members, DISPIDs, enumerations",
       "qvorn typelib [--json|--markdown]", runTypeLibrary, typeLibraryOptions()},
      {"version", "print the version", "qvorn version",
       [](std::span<char* const>) -> int {
         std::printf("qvorn %s\n", kVersion);
         return kExitOk;
       }},
  };
  return table;
}

void printCommandHelp(std::FILE* out, const Command& command) {
  std::fprintf(out, "Usage: %.*s\n", static_cast<int>(command.usage.size()), command.usage.data());
  printOptionList(out, "Options", command.options);
  if (command.readsWorkbooks) printOptionList(out, "Reading workbooks", readingOptions());
}

}  // namespace qvorn::cli
