#pragma once

// The built-in worksheet and macro-sheet functions by the index the tokens name them
// with, and how many arguments each takes.

#include <cstdint>
#include <string_view>

namespace qvorn::formula {

struct BuiltinFunction {
  const char* name;
  std::uint8_t minArgs;
  std::uint8_t maxArgs;  // equal to minArgs for a function of a fixed argument count
};

// Index 255 calls an add-in or macro function whose name is the first argument.
constexpr std::uint16_t kExternalFunction = 255;

// The function at `index`, or null for an index no version of the format defines.
const BuiltinFunction* builtinFunction(std::uint16_t index);

}  // namespace qvorn::formula

namespace qvorn::formula {

// The index of the built-in function called `name` (any case), or -1.
int builtinFunctionIndex(std::string_view name);

}  // namespace qvorn::formula
