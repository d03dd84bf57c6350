#pragma once

// Damage to one XML part's text where the package reader is most likely to go wrong: the
// XML families of scripts/damage.py, by the same table (package_damage_table.def).

#include <string>

#include "damage_bytes.h"

namespace qvorn::fuzz {

// Damages TEXT by one family chosen at random (cut elements, document types with
// entities, deep nesting, references past the grid, indexes past their tables, counts of
// billions); false when no family found anything to damage (TEXT is then unchanged).
bool damageXml(std::string& text, Rng& rng);

}  // namespace qvorn::fuzz
