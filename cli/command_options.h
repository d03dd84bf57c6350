#pragma once

// The option tables of the subcommands (options.h): what each parses and its --help lists.

#include <span>

#include "options.h"

namespace qvorn::cli {

// --codepage and the read passwords, which main takes out for every command that reads.
std::span<const OptionSpec> readingOptions();
std::span<const OptionSpec> dumpOptions();
std::span<const OptionSpec> convertOptions();
std::span<const OptionSpec> xmlOptions();
std::span<const OptionSpec> typeLibraryOptions();

}  // namespace qvorn::cli
