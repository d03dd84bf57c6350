#pragma once

// Damage to an .xlsx package where the ZIP layer and the package reader are most likely
// to go wrong, as scripts/damage.py does it: lying local and central sizes and offsets,
// cut deflate streams, duplicate names, bombs, and the XML damage of xml_damage.h in one
// of its parts.

#include "damage_bytes.h"

namespace qvorn::fuzz {

// Damages the ZIP container FILE by one family chosen at random; false when nothing
// could be damaged (FILE is then unchanged).
bool damagePackage(Bytes& file, Rng& rng);

}  // namespace qvorn::fuzz
