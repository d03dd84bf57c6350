#pragma once

// The option tables of the subcommands (options.h): what each parses and its --help lists.

#include <span>

#include "options.h"

namespace qvorn::cli {

// --codepage and the read passwords, which main takes out for every command that reads.
std::span<const OptionDefinition> readingOptions();
std::span<const OptionDefinition> dumpOptions();
std::span<const OptionDefinition> convertOptions();
std::span<const OptionDefinition> xmlOptions();
std::span<const OptionDefinition> typeLibraryOptions();

}  // namespace qvorn::cli
