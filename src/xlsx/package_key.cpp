/*
 * Derives a package's key from a password and returns nothing when the verifier does not match.
 * Both schemes start from iteratedHash over the salt and password. The Standard path stretches
 * that hash into the key itself and tests it on the verifier; the Agile path makes three keys from
 * it, two for the verifier and one to decrypt the stored package key. Hashes and salts are brought
 * to the length a key or IV needs by fitted, also in agileIv, which takes no password.
 */
#include "xlsx/package_key.h"

#include <array>
#include <cstring>

#include "platform/crypto/block_cipher.h"
#include "platform/crypto/primitives.h"

namespace qvorn::xlsx {

namespace {

using crypto::Hash;
using crypto::SecretBytes;

constexpr std::uint32_t kStandardSpinCount = 50'000;

// Agile's block keys: which derived key decrypts which value.
constexpr std::array<std::uint8_t, 8> kVerifierInputBlock = {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
constexpr std::array<std::uint8_t, 8> kVerifierValueBlock = {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
constexpr std::array<std::uint8_t, 8> kEncryptedKeyBlock = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};

void store32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The password as UTF-16LE bytes.
SecretBytes passwordBytes(std::u16string_view password) {
  // Two bytes for each code unit, low byte first and no terminator: "A" becomes 41 00.
  SecretBytes bytes(password.size() * 2);
  for (std::size_t i = 0; i < password.size(); ++i) {
    bytes.data()[2 * i] = static_cast<std::uint8_t>(password[i] & 0xFF);
    bytes.data()[2 * i + 1] = static_cast<std::uint8_t>(password[i] >> 8);
  }
  return bytes;
}

// H0 = H(salt + password), then H(i + H) for i from 0 below `spinCount` (i as 32 bits LE).
SecretBytes iteratedHash(crypto::HashAlgorithm algorithm, std::span<const std::uint8_t> salt,
                         std::u16string_view password, std::uint32_t spinCount) {
  Hash hash(algorithm);
  SecretBytes secret = passwordBytes(password);
  // One buffer serves all rounds: the counter in the first 4 bytes, the running hash after it.
  // Each digest overwrites the hash it was made from, ready for the next round.
  SecretBytes round(4 + hash.size());
  hash.update(salt).update(secret.span()).digestInto(round.data() + 4);
  for (std::uint32_t i = 0; i < spinCount; ++i) {
    store32(round.data(), i);
    hash.update(round.span()).digestInto(round.data() + 4);
  }
  return SecretBytes(round.span().subspan(4));
}

// Decrypts a copy of `encrypted` in CBC.
SecretBytes decryptedCbc(crypto::BlockCipher cipher, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                         std::span<const std::uint8_t> encrypted) {
  // Decryption works in place, so the copy leaves the caller's encrypted bytes as they were.
  SecretBytes plain(encrypted);
  crypto::BlockDecryption(cipher, key).decryptCbc(iv, plain.data(), plain.size());
  return plain;
}

}  // namespace

SecretBytes fitted(std::span<const std::uint8_t> bytes, std::size_t size) {
  SecretBytes out(bytes);
  out.resize(size, 0x36);
  return out;
}

SecretBytes agileIv(const AgileCipherParams& keyData, std::span<const std::uint8_t> blockKey) {
  Hash hash(keyData.hash);
  SecretBytes digest = hash.update(keyData.salt).update(blockKey).digest();
  return fitted(digest.span(), keyData.blockSize);
}

std::optional<SecretBytes> standardPackageKey(const StandardEncryptionInfo& info, std::u16string_view password) {
  SecretBytes hashed = iteratedHash(crypto::HashAlgorithm::Sha1, info.salt, password, kStandardSpinCount);
  // Hfinal = SHA-1(H + block 0); the key is the start of SHA-1(0x36.. ^ Hfinal) + SHA-1(0x5C.. ^ Hfinal).
  std::array<std::uint8_t, 4> block = {0, 0, 0, 0};
  SecretBytes last = Hash(crypto::HashAlgorithm::Sha1).update(hashed.span()).update(block).digest();
  // Room for two 20-byte SHA-1 digests side by side. One alone is too short for a 256-bit key,
  // which takes all of the first and 12 bytes of the second.
  SecretBytes derived(40);
  for (int half = 0; half < 2; ++half) {
    std::array<std::uint8_t, 64> pad;
    pad.fill(half == 0 ? 0x36 : 0x5C);
    // The hash covers the first 20 bytes of the pad; the other 44 keep the fill value.
    for (std::size_t i = 0; i < last.size(); ++i) pad[i] ^= last.data()[i];
    Hash(crypto::HashAlgorithm::Sha1).update(pad).digestInto(derived.data() + 20 * half);
    crypto::wipe(pad);
  }
  SecretBytes key = fitted(derived.span(), info.keyBits / 8);

  // The verifier: SHA-1 of the decrypted random value is the decrypted hash's start.
  crypto::AesDecryption aes(key.span());
  SecretBytes verifier(info.encryptedVerifier);
  aes.decryptEcb(verifier.data(), verifier.size());
  SecretBytes verifierHash(info.encryptedVerifierHash);
  aes.decryptEcb(verifierHash.data(), verifierHash.size());
  SecretBytes expected = Hash(crypto::HashAlgorithm::Sha1).update(verifier.span()).digest();
  // A 20-byte hash does not fill whole 16-byte AES blocks, so the decrypted value carries padding,
  // and only its first verifierHashSize bytes are compared.
  if (!crypto::equalSecret(expected.span(), verifierHash.span().first(info.verifierHashSize))) return std::nullopt;
  return key;
}

std::optional<SecretBytes> agilePackageKey(const AgileEncryptionInfo& info, std::u16string_view password) {
  const AgileCipherParams& params = info.passwordKey;
  SecretBytes hashed = iteratedHash(params.hash, params.salt, password, info.spinCount);
  // The costly iterated hash is computed once; each purpose gets its own key from one more hash
  // over it and a block key.
  auto keyFor = [&](std::span<const std::uint8_t> blockKey) {
    SecretBytes digest = Hash(params.hash).update(hashed.span()).update(blockKey).digest();
    return fitted(digest.span(), params.keyBits / 8);
  };
  SecretBytes iv = fitted(params.salt, params.blockSize);
  SecretBytes input =
      decryptedCbc(params.cipher, keyFor(kVerifierInputBlock).span(), iv.span(), info.encryptedVerifierHashInput);
  SecretBytes value =
      decryptedCbc(params.cipher, keyFor(kVerifierValueBlock).span(), iv.span(), info.encryptedVerifierHashValue);
  // Only as many bytes as the salt has are hashed; padding after them in the decrypted blocks
  // would change the digest.
  SecretBytes expected = Hash(params.hash).update(input.span().first(params.salt.size())).digest();
  if (!crypto::equalSecret(expected.span(), value.span().first(expected.size()))) return std::nullopt;
  SecretBytes key = decryptedCbc(params.cipher, keyFor(kEncryptedKeyBlock).span(), iv.span(), info.encryptedKeyValue);
  // The length comes from keyData, not from the password's key: 256 bits keep 32 bytes and drop
  // any padding after them.
  key.resize(info.keyData.keyBits / 8, 0);
  return key;
}

}  // namespace qvorn::xlsx
