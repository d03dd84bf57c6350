#include "command.h"

#include <cstdio>

#include "version.h"

namespace qvorn::cli {

int runInfo(std::span<char* const> args);
int runDump(std::span<char* const> args);
int runConvert(std::span<char* const> args);

std::span<const Command> commands() {
  static const Command table[] = {
      {"info", "summarise a workbook: version, sheets, cells, fonts, formats, strings", "qvorn info FILE", runInfo},
      {"dump", "print a workbook's cells as JSON", "qvorn dump FILE", runDump},
      {"convert", "read a workbook of any BIFF version and write it as BIFF8", "qvorn convert IN OUT", runConvert},
      {"version", "print the version", "qvorn version",
       [](std::span<char* const>) -> int {
         std::printf("qvorn %s\n", kVersion);
         return kExitOk;
       }},
  };
  return table;
}

}  // namespace qvorn::cli
