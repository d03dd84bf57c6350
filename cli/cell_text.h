#pragma once

// How the commands show cell values: the kind names, JSON strings and numbers.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "model/workbook.h"
#include "model/cell_store.h"

namespace qvorn::cli {

// "none", "blank", "integer", "float", "string", "boolean", "error", "number-formula",
// "string-formula", "boolean-formula", "error-formula"; "unknown" for other types.
const char* cellTypeName(std::uint8_t type);

// Appends `text` (UTF-8) as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view utf8);
// Appends a number in its shortest round-trip form, an infinity as Infinity or
// -Infinity, NaN as NaN (the spellings float() and Number() read back): the CSV form.
void appendNumberText(std::string& out, double value);
// The same as JSON, which has no numbers for infinities and NaN: those three are JSON
// strings ("Infinity", ...), which every JSON parser reads.
void appendJsonNumber(std::string& out, double value);

// Appends the cell's value as JSON: null, a number, the text (through the shared
// strings), true or false, or the error code.
void appendJsonValue(std::string& out, const CWorkbook& workbook, const model::CellView& cell);

}  // namespace qvorn::cli
