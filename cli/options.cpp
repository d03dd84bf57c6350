#include "options.h"

#include <cerrno>
#include <cstdlib>

namespace qvorn::cli {

bool ParsedArguments::has(std::string_view name) const { return value(name) != nullptr; }

const std::string* ParsedArguments::value(std::string_view name) const {
  const std::string* found = nullptr;
  for (const auto& [option, text] : options) {
    if (option == name) found = &text;
  }
  return found;
}

void usageError(std::string_view command, const std::string& message) {
  std::fprintf(stderr, "qvorn %.*s: %s; see qvorn %.*s --help\n", static_cast<int>(command.size()), command.data(),
               message.c_str(), static_cast<int>(command.size()), command.data());
}

bool takesNoArguments(std::string_view command, std::span<char* const> args) {
  if (args.empty()) return true;
  usageError(command, "takes no arguments, not '" + std::string(args[0]) + "'");
  return false;
}

std::optional<ParsedArguments> parseArguments(std::string_view command, std::span<const std::string> args,
                                              std::span<const OptionDefinition> known) {
  ParsedArguments parsed;
  bool onlyOperands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (onlyOperands || word.size() < 2 || word[0] != '-') {
      parsed.operands.push_back(word);
      continue;
    }
    if (word == "--") {
      onlyOperands = true;
      continue;
    }
    // "--name=value" is the same as "--name value".
    std::string_view name = word;
    std::optional<std::string> attached;
    if (std::size_t equals = word.find('='); word.starts_with("--") && equals != std::string::npos) {
      name = std::string_view(word).substr(0, equals);
      attached = word.substr(equals + 1);
    }
    const OptionDefinition* option = nullptr;
    for (const OptionDefinition& s : known) {
      if (s.name == name || (!s.shortName.empty() && s.shortName == name)) option = &s;
    }
    if (option == nullptr) {
      usageError(command, "unknown option " + std::string(name));
      return std::nullopt;
    }
    if (option->value.empty()) {
      if (attached) {
        usageError(command, std::string(option->name) + " takes no value");
        return std::nullopt;
      }
      parsed.options.emplace_back(option->name, std::string());
      continue;
    }
    if (!attached && i + 1 >= args.size()) {
      usageError(command, std::string(name) + " needs a value (" + std::string(option->value) + ")");
      return std::nullopt;
    }
    // One value each: two outputs, two sheets, ... leave it open which was meant.
    if (parsed.has(option->name)) {
      usageError(command, std::string(option->name) + " is given twice");
      return std::nullopt;
    }
    parsed.options.emplace_back(option->name, attached ? *attached : args[++i]);
  }
  return parsed;
}

std::optional<long> countOption(std::string_view command, std::string_view option, const std::string& text,
                                long least, long most) {
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || n < least || n > most) {
    usageError(command, std::string(option) + " needs a whole number from " + std::to_string(least) + " to " +
                            std::to_string(most) + ", not '" + text + "'");
    return std::nullopt;
  }
  return n;
}

void printOptionList(std::FILE* out, std::string_view heading, std::span<const OptionDefinition> known) {
  if (known.empty()) return;
  std::fprintf(out, "\n%.*s:\n", static_cast<int>(heading.size()), heading.data());
  for (const OptionDefinition& s : known) {
    std::string left = s.shortName.empty() ? std::string(s.name) : std::string(s.shortName) + ", " + std::string(s.name);
    if (!s.value.empty()) left += " " + std::string(s.value);
    std::fprintf(out, "  %-30s %.*s\n", left.c_str(), static_cast<int>(s.help.size()), s.help.data());
  }
}

}  // namespace qvorn::cli
