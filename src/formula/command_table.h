#pragma once

// The commands a macro sheet's formulas call (BEEP, OPEN, SAVE.AS, ...) by the index the
// tokens name them with, and how many arguments each takes. A command call is a
// function token with its command flag set; its text is the command's name with its
// arguments, as for a function.

#include <cstdint>
#include <string_view>

#include "formula/function_table.h"

namespace qvorn::formula {

// The command at `index`, or null for one the table does not hold.
const BuiltinFunction* macroCommand(std::uint16_t index);

// The index of the command called `name` (any case), or -1.
int macroCommandIndex(std::string_view name);

}  // namespace qvorn::formula
