#pragma once

// Which bytes of an encrypted workbook stream are encrypted: after FILEPASS every
// record body, except the bodies of BOF, FILEPASS, INTERFACEHDR, USREXCL, FILELOCK,
// RRDINFO and RRDHEAD, and the first four bytes of BOUNDSHEET (the offset of the
// sheet's BOF). Record headers are always in clear.

#include <cstddef>
#include <cstdint>
#include <span>

#include "biff/record_cipher.h"

namespace qvorn::biff {

enum class CipherDirection { Decrypt, Encrypt };

// Transforms the encrypted bytes of the records in `bytes`, which start at a record's
// header at stream offset `offset`, and answers how many bytes of whole records it
// went through. With `lastPart` the records run to the end of the stream: a record cut
// short by it is transformed as far as it goes, and everything counts as gone through.
std::size_t transformRecords(RecordCipher& cipher, CipherDirection direction, std::uint64_t offset,
                             std::span<std::uint8_t> bytes, bool lastPart);

// The same for the bytes of `bytes` (stream offset `offset` onwards) that lie in
// [windowStart, windowEnd), going through the records from the one whose header starts
// at recordStart; a record running past the end of `bytes` is transformed as far as it
// goes. Windows of one stream can be transformed in any order, each by its own cipher.
void transformWindow(RecordCipher& cipher, CipherDirection direction, std::uint64_t offset,
                     std::span<std::uint8_t> bytes, std::size_t recordStart, std::size_t windowStart,
                     std::size_t windowEnd);

}  // namespace qvorn::biff
