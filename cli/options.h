#pragma once

// The options of a subcommand: one table that both parses its arguments and lists them
// in its --help, a line each. A wrong option or value is named in the message:
// "qvorn dump: unknown option --cvs", "qvorn convert: -j needs a whole number from 1 to
// 1024, not 0".

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvorn::cli {

struct OptionDefinition {
  std::string_view name;       // "--sheet"
  std::string_view shortName;  // "-j", or empty
  std::string_view value;      // what follows it ("NAME|INDEX"); empty for a flag
  std::string_view help;       // one line
};

// What a command line holds: the options given (in order, by their long names) and the
// other words.
struct ParsedArguments {
  std::vector<std::pair<std::string_view, std::string>> options;
  std::vector<std::string> operands;

  bool has(std::string_view name) const;
  // The value of the last occurrence, or null.
  const std::string* value(std::string_view name) const;
};

// Parses `args` by `known`; null, with a message naming the wrong word, for an option
// the table does not hold or one that lacks its value. A lone "-" is an operand, and so
// is every word after "--".
std::optional<ParsedArguments> parseArguments(std::string_view command, std::span<const std::string> args,
                                              std::span<const OptionDefinition> known);

// A whole number from `least` to `most` for `option`; null, with a message that names
// the option and the value, otherwise.
std::optional<long> countOption(std::string_view command, std::string_view option, const std::string& text,
                                long least, long most);

// True for a command line with nothing after the command; otherwise false, with a
// message naming the first word.
bool takesNoArguments(std::string_view command, std::span<char* const> args);

// Prints "qvorn COMMAND: MESSAGE; see qvorn COMMAND --help" on stderr.
void usageError(std::string_view command, const std::string& message);

// A command's --help lists its options under headings: "HEADING:", then a line each.
void printOptionList(std::FILE* out, std::string_view heading, std::span<const OptionDefinition> known);

}  // namespace qvorn::cli
