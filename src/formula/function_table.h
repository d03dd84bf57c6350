#pragma once

// The built-in worksheet and macro-sheet functions by the index the tokens name them
// with, how many arguments each takes and the classes of its result and arguments.

#include <cstddef>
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

// Whether `name`, in any case, is `known` as a table spells it (in capitals).
bool isTableName(std::string_view known, std::string_view name);

// The classes a spreadsheet program gives a function's result and arguments: 'R' a
// reference, 'V' a value, 'A' an array, 'X' a reference kept as one or else an array. A compiled formula's tokens carry them, so the
// program evaluates each argument as the function expects.
struct FunctionClasses {
  char returns = 'V';
  std::string_view parameters;  // one per parameter; the last repeats for the rest
  char parameter(std::size_t position) const;
};
FunctionClasses functionClasses(std::uint16_t index);

// Whether the function is volatile (RAND, NOW, OFFSET, INDIRECT, ...).
bool isVolatileFunction(std::uint16_t index);

}  // namespace qvorn::formula
