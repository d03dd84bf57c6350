#pragma once

// Damage to a BIFF record stream (a workbook stream, or a plain BIFF2 to BIFF4 file) where
// the reader is most likely to go wrong: the families of scripts/damage.py, by the same
// record table (biff_damage_table.def).

#include "damage_bytes.h"

namespace qvorn::fuzz {

// Damages STREAM by one family chosen at random; false when no family found anything
// to damage (STREAM is then unchanged).
bool damageRecords(Bytes& stream, Rng& rng);

}  // namespace qvorn::fuzz
