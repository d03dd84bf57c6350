#pragma once

// The key that decrypts an encrypted package, derived from a password as the package's
// EncryptionInfo says and checked against its verifier: Standard encryption hashes the
// salted password 50,000 times with SHA-1 and checks an encrypted SHA-1 of a random
// value; Agile encryption hashes it `spinCount` times with its own hash, checks an
// encrypted hash the same way, and decrypts the package key itself with the password's
// key. Nothing is answered when the password is not the one.

#include <optional>
#include <span>
#include <string_view>

#include "platform/crypto/hash_algorithm.h"
#include "xlsx/encryption_info.h"

namespace qvorn::xlsx {

std::optional<crypto::SecretBytes> standardPackageKey(const StandardEncryptionInfo& info, std::u16string_view password);
std::optional<crypto::SecretBytes> agilePackageKey(const AgileEncryptionInfo& info, std::u16string_view password);

// `bytes` cut to `size`, or filled up to it with 0x36: how Agile encryption fits hashes
// to keys and salts to IVs.
crypto::SecretBytes fitted(std::span<const std::uint8_t> bytes, std::size_t size);
// The IV of an Agile value: keyData's hash of its salt and `blockKey`, fitted to the block.
crypto::SecretBytes agileIv(const AgileCipherParams& keyData, std::span<const std::uint8_t> blockKey);

}  // namespace qvorn::xlsx
