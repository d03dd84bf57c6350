#pragma once

// What a cell's value is, as the writers see it: the kind its cell type names (a formula
// cell is its cached result) and the value's bits in the variant type that kind is
// stored as.

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/cell_store.h"

namespace qvorn::model {

enum class CellValueKind { None, Blank, Integer, Number, String, Boolean, Error };

// The text of an error code: "#DIV/0!" for 7, kUnknownErrorText for a code the file
// formats do not name.
inline constexpr std::string_view kUnknownErrorText = "#???";
std::string_view errorText(std::uint8_t code);

// None for xlCellTypeNone and for any type no file knows.
CellValueKind valueKindOf(std::uint8_t cellType);

// The value's bits as the kind's stored type (VT_UI2, VT_R8, VT_UI4 string index,
// VT_BOOL, VT_UI1 error code). A value stored with that type, or an integer read as a
// narrower integer (its low bits, as file fields hold them), is taken as it is; anything
// else (a host that set Value and Type apart) is converted by the standard coercion.
// Nothing for a value that does not convert, and for the kinds None and Blank.
std::optional<std::uint64_t> valueBitsOf(const CellView& cell, CellValueKind kind);

}  // namespace qvorn::model
