#include "biff/file_pass.h"

#include <algorithm>
#include <cstdio>

#include "biff/body_reader.h"
#include "platform/cfb/little_endian.h"

namespace qvorn::biff {

namespace {

constexpr std::uint32_t kAlgorithmRc4 = 0x6801;
constexpr std::uint32_t kHashSha1 = 0x8004;
constexpr std::uint32_t kFlagCryptoApi = 0x04;
constexpr std::size_t kEncryptionHeaderFixed = 32;  // eight 32-bit fields before the provider name
constexpr std::size_t kCryptoApiVerifierSize = 4 + 16 + 16 + 4 + 20;
// The provider name Office writes with its 128-bit RC4, UTF-16 with its terminator.
constexpr std::u16string_view kProviderName = u"Microsoft Enhanced Cryptographic Provider v1.0";

FilePassProblem damaged(const char* what) { return {true, what}; }

template <std::size_t N>
void copyBytes(std::span<const std::uint8_t> body, std::size_t at, std::array<std::uint8_t, N>& out) {
  std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
}

FilePass parseStandardRc4(std::span<const std::uint8_t> body) {
  if (body.size() < 6 + 48) return damaged("a FILEPASS record cut short (RC4)");
  Rc4FilePass pass;
  copyBytes(body, 6, pass.salt);
  copyBytes(body, 22, pass.encryptedVerifier);
  pass.encryptedVerifierHash.assign(body.begin() + 38, body.begin() + 54);
  return pass;
}

FilePass parseCryptoApi(std::span<const std::uint8_t> body) {
  BodyReader fields(body);
  if (body.size() < 14) return damaged("a FILEPASS record cut short (RC4 CryptoAPI)");
  std::uint32_t headerSize = fields.u32(10);
  if (headerSize < kEncryptionHeaderFixed || headerSize > body.size() - 14 ||
      body.size() - 14 - headerSize < kCryptoApiVerifierSize) {
    return damaged("a FILEPASS record cut short (RC4 CryptoAPI)");
  }
  std::uint32_t algorithm = fields.u32(14 + 8);
  std::uint32_t hash = fields.u32(14 + 12);
  std::uint32_t keyBits = fields.u32(14 + 16);
  if (keyBits == 0) keyBits = 40;  // the provider's default
  char what[96];
  if ((algorithm != 0 && algorithm != kAlgorithmRc4) || (hash != 0 && hash != kHashSha1)) {
    std::snprintf(what, sizeof what, "RC4 CryptoAPI with cipher 0x%04X and hash 0x%04X", algorithm, hash);
    return FilePassProblem{false, what};
  }
  if (keyBits < 40 || keyBits > 128 || keyBits % 8 != 0) {
    std::snprintf(what, sizeof what, "RC4 CryptoAPI with a %u-bit key", keyBits);
    return FilePassProblem{false, what};
  }
  std::size_t verifier = 14 + headerSize;
  if (fields.u32(verifier) != 16 || fields.u32(verifier + 36) != 20) {
    return damaged("a FILEPASS record with odd salt or verifier sizes (RC4 CryptoAPI)");
  }
  Rc4FilePass pass;
  pass.scheme = model::EncryptionScheme::Rc4CryptoApi;
  pass.keyBits = keyBits;
  copyBytes(body, verifier + 4, pass.salt);
  copyBytes(body, verifier + 20, pass.encryptedVerifier);
  pass.encryptedVerifierHash.assign(body.begin() + static_cast<std::ptrdiff_t>(verifier + 40),
                                    body.begin() + static_cast<std::ptrdiff_t>(verifier + 60));
  return pass;
}

}  // namespace

FilePass parseFilePass(std::span<const std::uint8_t> body, bool biff8) {
  BodyReader fields(body);
  if (!biff8) {
    if (body.size() < 4) return damaged("a FILEPASS record cut short (XOR obfuscation)");
    return XorFilePass{fields.u16(0), fields.u16(2)};
  }
  if (body.size() < 2) return damaged("a FILEPASS record cut short");
  std::uint16_t type = fields.u16(0);
  char what[96];
  if (type == 0) {
    if (body.size() < 6) return damaged("a FILEPASS record cut short (XOR obfuscation)");
    return XorFilePass{fields.u16(2), fields.u16(4)};
  }
  if (type != 1) {
    std::snprintf(what, sizeof what, "encryption type %u", type);
    return FilePassProblem{false, what};
  }
  if (body.size() < 6) return damaged("a FILEPASS record cut short (RC4)");
  std::uint16_t major = fields.u16(2);
  std::uint16_t minor = fields.u16(4);
  if (major == 1 && minor == 1) return parseStandardRc4(body);
  if (major >= 2 && major <= 4 && minor == 2) return parseCryptoApi(body);
  std::snprintf(what, sizeof what, "RC4 encryption header version %u.%u", major, minor);
  return FilePassProblem{false, what};
}

std::vector<std::uint8_t> cryptoApiFilePassBody(const Rc4FilePass& fields) {
  std::vector<std::uint8_t> out;
  auto u16 = [&](std::uint16_t v) { cfb::append16(out, v); };
  auto u32 = [&](std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  };
  auto bytes = [&](std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); };
  u16(1);  // RC4
  u16(4);  // header version 4.2
  u16(2);
  u32(kFlagCryptoApi);
  std::uint32_t headerSize = static_cast<std::uint32_t>(kEncryptionHeaderFixed + (kProviderName.size() + 1) * 2);
  u32(headerSize);
  u32(kFlagCryptoApi);  // the header's own flags
  u32(0);               // SizeExtra
  u32(kAlgorithmRc4);
  u32(kHashSha1);
  u32(fields.keyBits);
  u32(1);  // provider type: RSA full
  u32(0);
  u32(0);
  for (char16_t c : kProviderName) u16(c);
  u16(0);
  u32(16);
  bytes(fields.salt);
  bytes(fields.encryptedVerifier);
  u32(20);
  bytes(fields.encryptedVerifierHash);
  return out;
}

}  // namespace qvorn::biff
