#include "command.h"

#include <cstdio>

#include "version.h"

namespace qvorn::cli {

int runInfo(std::span<char* const> args);
int runDump(std::span<char* const> args);
int runXml(std::span<char* const> args);

std::span<const Command> commands() {
  static const Command table[] = {
      {"info", "summarise a workbook: version, sheets, cells, fonts, formats, strings", "qvorn info FILE", runInfo},
      {"dump", "print a workbook's cells as JSON", "qvorn dump FILE", runDump},
      {"xml", "write a workbook as XML Spreadsheet 2003 (UTF-8)", "qvorn xml IN [-o OUT]", runXml},
      {"version", "print the version", "qvorn version",
       [](std::span<char* const>) -> int {
         std::printf("qvorn %s\n", kVersion);
         return kExitOk;
       }},
  };
  return table;
}

}  // namespace qvorn::cli
