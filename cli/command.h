#pragma once

// The qvorn command's subcommands: each is a name, a one-line summary, its usage text,
// the function that runs it with the arguments after its name, the options its --help
// lists, and whether it reads workbooks (main then takes the reading options out first).

#include <cstdio>
#include <span>
#include <string_view>

#include "options.h"

namespace qvorn::cli {

struct Command {
  std::string_view name;
  std::string_view summary;
  std::string_view usage;
  int (*run)(std::span<char* const> args);
  std::span<const OptionDefinition> options = {};
  bool readsWorkbooks = false;
};

// Prints the command's --help: usage, options, the reading options where they apply.
void printCommandHelp(std::FILE* out, const Command& command);

// Every subcommand, in the order --help lists them.
std::span<const Command> commands();

// Exit statuses shared by the subcommands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the job failed (a file could not be read or written)
inline constexpr int kExitUsage = 2;    // the command line was wrong
inline constexpr int kExitPassword = 3; // an encrypted workbook that no given password opens

}  // namespace qvorn::cli
