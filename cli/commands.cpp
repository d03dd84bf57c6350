#include "command.h"

#include <cstdio>

#include "version.h"

namespace qvorn::cli {

std::span<const Command> commands() {
  // Subcommands are added here as their jobs exist.
  static const Command table[] = {
      {"version", "print the version", "qvorn version",
       [](std::span<char* const>) -> int {
         std::printf("qvorn %s\n", kVersion);
         return kExitOk;
       }},
  };
  return table;
}

}  // namespace qvorn::cli
