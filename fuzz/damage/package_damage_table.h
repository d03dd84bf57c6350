/*
 * Turns the shared list into one constexpr array: each macro makes an entry of a line and tags it
 * with its kind, and xml_damage.cpp then selects entries by that tag. The macros are undefined
 * again after the array is built.
 */
#pragma once

// The table of package_damage_table.def (shared with scripts/damage.py) as data.

#include <string_view>

namespace qvorn::fuzz {

// Reference, Number, Index and Count say where to write; the kind of the same name ending in Value
// holds the texts to write there.
enum class PackageDamageKind {
  Reference, ReferenceValue, Number, NumberValue, Index, IndexValue, Count, CountValue,
  StringIndexValue, Doctype, Nest, NestDepth
};

// One line of the table: an element and its attribute, or one text (first), or a depth.
struct PackageDamageEntry {
  PackageDamageKind kind;
  // An element name for the kinds that say where to write and for Nest, the text itself for the
  // Value kinds and Doctype, empty for NestDepth.
  std::string_view first;
  std::string_view attribute;
  // Set by PACKAGE_NEST_DEPTH alone, 0 otherwise.
  int depth;
};

#define PACKAGE_REFERENCE(element, attribute) {PackageDamageKind::Reference, element, attribute, 0},
#define PACKAGE_REFERENCE_VALUE(text) {PackageDamageKind::ReferenceValue, text, "", 0},
#define PACKAGE_NUMBER(element, attribute) {PackageDamageKind::Number, element, attribute, 0},
#define PACKAGE_NUMBER_VALUE(text) {PackageDamageKind::NumberValue, text, "", 0},
#define PACKAGE_INDEX(element, attribute) {PackageDamageKind::Index, element, attribute, 0},
#define PACKAGE_INDEX_VALUE(text) {PackageDamageKind::IndexValue, text, "", 0},
#define PACKAGE_COUNT(element, attribute) {PackageDamageKind::Count, element, attribute, 0},
#define PACKAGE_COUNT_VALUE(text) {PackageDamageKind::CountValue, text, "", 0},
#define PACKAGE_STRING_INDEX_VALUE(text) {PackageDamageKind::StringIndexValue, text, "", 0},
#define PACKAGE_DOCTYPE(text) {PackageDamageKind::Doctype, text, "", 0},
#define PACKAGE_NEST(element) {PackageDamageKind::Nest, element, "", 0},
#define PACKAGE_NEST_DEPTH(depth) {PackageDamageKind::NestDepth, "", "", depth},
inline constexpr PackageDamageEntry kPackageDamageTable[] = {
#include "package_damage_table.def"
};
#undef PACKAGE_REFERENCE
#undef PACKAGE_REFERENCE_VALUE
#undef PACKAGE_NUMBER
#undef PACKAGE_NUMBER_VALUE
#undef PACKAGE_INDEX
#undef PACKAGE_INDEX_VALUE
#undef PACKAGE_COUNT
#undef PACKAGE_COUNT_VALUE
#undef PACKAGE_STRING_INDEX_VALUE
#undef PACKAGE_DOCTYPE
#undef PACKAGE_NEST
#undef PACKAGE_NEST_DEPTH

}  // namespace qvorn::fuzz
