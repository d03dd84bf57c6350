#pragma once

// Damage to a compound file's structures: its header, FAT, DIFAT, directory and mini FAT,
// as scripts/damage.py does them.

#include "damage_bytes.h"

namespace qvorn::fuzz {

// True when FILE begins with the compound file signature.
bool isCompoundFile(const Bytes& file);

// Damages FILE by one family chosen at random; false when nothing could be damaged.
bool damageCompound(Bytes& file, Rng& rng);

}  // namespace qvorn::fuzz
