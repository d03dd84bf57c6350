#pragma once

// The XF record of each BIFF version as a cell format. Each starts from a default format
// and fills what its version's record holds; fields a version lacks keep their defaults.
// A body shorter than its layout reads its missing bytes as zero.

#include "biff/body_reader.h"
#include "model/xformat.h"

namespace qvorn::biff {

// BIFF2 (0x0043): font, number format and protection, alignment, four thin borders and
// a shade flag.
model::CXFormat unpackXfBiff2(const BodyReader& body);
// BIFF3 (0x0243) and BIFF4 (0x0443); only BIFF4 has vertical alignment and orientation.
model::CXFormat unpackXfBiff3(const BodyReader& body, bool biff4);
// BIFF5 and BIFF7 (0x00E0).
model::CXFormat unpackXfBiff5(const BodyReader& body);
// BIFF8 (0x00E0), the layout the writer also uses.
model::CXFormat unpackXfBiff8(const BodyReader& body);

}  // namespace qvorn::biff
