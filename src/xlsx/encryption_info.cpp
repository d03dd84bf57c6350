#include "xlsx/encryption_info.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include <nettle/base64.h>

#include "platform/cfb/little_endian.h"
#include "platform/xmlread/xml_reader.h"

namespace qvorn::xlsx {

namespace {

using xmlread::Attributes;
using xmlread::Namespace;

// Thrown inside the parse, answered as the problem.
struct Refusal {
  EncryptionInfoProblem problem;
};

[[noreturn]] void damaged(std::string what) { throw Refusal{{std::move(what), true}}; }
[[noreturn]] void unsupported(std::string what) { throw Refusal{{std::move(what), false}}; }

// Standard encryption's header flags.
constexpr std::uint32_t kCryptoApiFlag = 0x04;
constexpr std::uint32_t kExternalFlag = 0x10;
constexpr std::uint32_t kAesFlag = 0x20;
// Algorithm ids of the header.
constexpr std::uint32_t kAes128 = 0x660E, kAes192 = 0x660F, kAes256 = 0x6610, kRc4 = 0x6801;
constexpr std::uint32_t kSha1 = 0x8004;

constexpr std::size_t kStandardHeaderFixed = 32;  // the header's fields before the provider name
constexpr std::size_t kMaxSaltSize = 1024;

class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint32_t u32(std::size_t at) const {
    need(at, 4);
    return cfb::load32(bytes_.data() + at);
  }
  std::vector<std::uint8_t> copy(std::size_t at, std::size_t count) const {
    need(at, count);
    return {bytes_.begin() + static_cast<std::ptrdiff_t>(at), bytes_.begin() + static_cast<std::ptrdiff_t>(at + count)};
  }
  void need(std::size_t at, std::size_t count) const {
    if (at > bytes_.size() || count > bytes_.size() - at) damaged("the EncryptionInfo stream is cut short");
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

StandardEncryptionInfo parseStandard(std::span<const std::uint8_t> stream) {
  Bytes bytes(stream);
  std::uint32_t headerSize = bytes.u32(8);
  constexpr std::size_t header = 12;
  if (headerSize < kStandardHeaderFixed) damaged("the encryption header is too short");
  bytes.need(header, headerSize);
  std::uint32_t flags = bytes.u32(header);
  std::uint32_t algorithm = bytes.u32(header + 8);
  std::uint32_t hash = bytes.u32(header + 12);
  std::uint32_t keyBits = bytes.u32(header + 16);
  if ((flags & kExternalFlag) != 0) unsupported("extensible encryption");
  // No cipher id: the flags choose (AES-128, or RC4 without the AES flag).
  if (algorithm == kRc4 || (algorithm == 0 && (flags & kAesFlag) == 0)) unsupported("Standard encryption with RC4");
  if (algorithm != 0 && algorithm != kAes128 && algorithm != kAes192 && algorithm != kAes256) {
    char id[16];
    std::snprintf(id, sizeof id, "0x%04X", static_cast<unsigned>(algorithm));
    unsupported(std::string("Standard encryption with the cipher id ") + id);
  }
  if ((flags & kAesFlag) == 0 || (flags & kCryptoApiFlag) == 0) damaged("the encryption header's flags contradict each other");
  if (hash != 0 && hash != kSha1) unsupported("Standard encryption with a hash other than SHA-1");
  std::uint32_t expectedBits = algorithm == kAes192 ? 192 : algorithm == kAes256 ? 256 : 128;
  if (keyBits == 0) keyBits = expectedBits;
  if (keyBits != expectedBits) damaged("the key size does not match the cipher");

  StandardEncryptionInfo info;
  info.keyBits = keyBits;
  std::size_t verifier = header + headerSize;
  std::uint32_t saltSize = bytes.u32(verifier);
  if (saltSize != 16) damaged("the verifier's salt is not 16 bytes");
  info.salt = bytes.copy(verifier + 4, 16);
  info.encryptedVerifier = bytes.copy(verifier + 20, 16);
  info.verifierHashSize = bytes.u32(verifier + 36);
  if (info.verifierHashSize != 20) damaged("the verifier's hash is not a SHA-1 digest");
  info.encryptedVerifierHash = bytes.copy(verifier + 40, 32);
  return info;
}

std::vector<std::uint8_t> base64(std::string_view text, std::string_view what) {
  std::vector<std::uint8_t> out(BASE64_DECODE_LENGTH(text.size()));
  base64_decode_ctx context;
  base64_decode_init(&context);
  std::size_t length = out.size();
  if (!base64_decode_update(&context, &length, out.data(), text.size(), text.data()) ||
      !base64_decode_final(&context)) {
    damaged(std::string(what) + " is not base64");
  }
  out.resize(length);
  return out;
}

std::uint32_t count(const Attributes& attributes, std::string_view name) {
  std::string_view text = attributes.get(name);
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    damaged("the attribute " + std::string(name) + " is not a count");
  }
  return value;
}

// The ciphers Agile encryption names that we decrypt, with the key sizes each takes.
struct NamedCipher {
  std::string_view name;
  crypto::BlockCipher cipher;
  std::uint32_t keyBits[3];
};
constexpr NamedCipher kCiphers[] = {
    {"AES", crypto::BlockCipher::Aes, {128, 192, 256}},
    {"DES", crypto::BlockCipher::Des, {64, 64, 64}},
    {"3DES", crypto::BlockCipher::TripleDes, {192, 192, 192}},
    {"3DES_112", crypto::BlockCipher::TripleDes, {128, 128, 128}},
};

// A name the package gives, as a message may show it: 40 characters at most, and
// nothing but printable ASCII (no line break or escape sequence of the file's).
std::string shown(std::string_view name) {
  std::string text(name.substr(0, 40));
  for (char& c : text) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return text;
}

AgileCipherParams cipherParams(const Attributes& attributes) {
  AgileCipherParams params;
  std::string_view cipher = attributes.get("cipherAlgorithm");
  const NamedCipher* named = nullptr;
  for (const NamedCipher& known : kCiphers) {
    if (known.name == cipher) named = &known;
  }
  if (named == nullptr) unsupported("Agile encryption with the cipher " + shown(cipher));
  params.cipher = named->cipher;
  params.cipherName = std::string(named->name);
  std::string_view chaining = attributes.get("cipherChaining");
  if (chaining != "ChainingModeCBC") unsupported("Agile encryption with " + shown(chaining));
  std::string_view hashName = attributes.get("hashAlgorithm");
  std::optional<crypto::HashAlgorithm> hash = crypto::hashAlgorithmNamed(hashName);
  if (!hash) unsupported("Agile encryption with the hash " + shown(hashName));
  params.hash = *hash;
  params.keyBits = count(attributes, "keyBits");
  if (std::find(std::begin(named->keyBits), std::end(named->keyBits), params.keyBits) == std::end(named->keyBits)) {
    damaged("a key of " + std::to_string(params.keyBits) + " bits for " + params.cipherName);
  }
  params.blockSize = count(attributes, "blockSize");
  if (params.blockSize != crypto::blockSizeOf(params.cipher)) damaged("a block size that is not " + params.cipherName + "'s");
  if (count(attributes, "hashSize") != crypto::digestSize(params.hash)) damaged("the hash size does not match the hash");
  params.salt = base64(attributes.get("saltValue"), "saltValue");
  if (params.salt.empty() || params.salt.size() > kMaxSaltSize) damaged("a salt of no or too many bytes");
  if (count(attributes, "saltSize") != params.salt.size()) damaged("the salt size does not match the salt");
  return params;
}

// Encrypted values are whole blocks holding at least `least` bytes.
std::vector<std::uint8_t> encryptedValue(const Attributes& attributes, std::string_view name, std::size_t least,
                                         std::size_t blockSize) {
  std::vector<std::uint8_t> value = base64(attributes.get(name), name);
  if (value.size() < least || value.size() % blockSize != 0 || value.size() > 4096) {
    damaged("the attribute " + std::string(name) + " has the wrong length");
  }
  return value;
}

constexpr std::string_view kPasswordEncryptor = "http://schemas.microsoft.com/office/2006/keyEncryptor/password";

class AgileHandler : public xmlread::XmlHandler {
 public:
  void startElement(Namespace, std::string_view name, const Attributes& attributes) override {
    ++depth_;
    if (depth_ == 1) {
      if (name != "encryption") damaged("the encryption description has no encryption element");
      return;
    }
    if (depth_ == 2 && name == "keyData") {
      info.keyData = cipherParams(attributes);
      keyData_ = true;
    } else if (depth_ == 2 && name == "dataIntegrity") {
      dataIntegrity_ = true;
      hmacKey_ = std::string(attributes.get("encryptedHmacKey"));
      hmacValue_ = std::string(attributes.get("encryptedHmacValue"));
    } else if (depth_ == 3 && name == "keyEncryptor") {
      inPassword_ = attributes.get("uri") == kPasswordEncryptor;
      certificate_ = certificate_ || !inPassword_;
    } else if (depth_ == 4 && name == "encryptedKey" && inPassword_ && !passwordKey_) {
      passwordKey_ = true;
      info.passwordKey = cipherParams(attributes);
      info.spinCount = count(attributes, "spinCount");
      if (info.spinCount > kMaxSpinCount) damaged("a spin count past 10,000,000");
      std::size_t block = info.passwordKey.blockSize;
      info.encryptedVerifierHashInput =
          encryptedValue(attributes, "encryptedVerifierHashInput", info.passwordKey.salt.size(), block);
      info.encryptedVerifierHashValue =
          encryptedValue(attributes, "encryptedVerifierHashValue", crypto::digestSize(info.passwordKey.hash), block);
      info.encryptedKeyValue = encryptedValue(attributes, "encryptedKeyValue", info.passwordKey.keyBits / 8, block);
    }
  }
  void endElement(Namespace, std::string_view name) override {
    if (depth_ == 3 && name == "keyEncryptor") inPassword_ = false;
    --depth_;
  }

  void finish() {
    if (!keyData_) damaged("the encryption description has no keyData");
    if (!passwordKey_) {
      if (certificate_) unsupported("a package encrypted for certificates only, without a password");
      damaged("the encryption description has no password key encryptor");
    }
    if (info.passwordKey.keyBits != info.keyData.keyBits || info.passwordKey.cipher != info.keyData.cipher) {
      damaged("the package key's cipher or size differs between keyData and the encryptor");
    }
    if (dataIntegrity_) {
      // The HMAC's key and value are as long as keyData's hash, in whole blocks.
      std::size_t digest = crypto::digestSize(info.keyData.hash);
      std::size_t block = info.keyData.blockSize;
      info.encryptedHmacKey = checked(base64(hmacKey_, "encryptedHmacKey"), digest, block, "encryptedHmacKey");
      info.encryptedHmacValue = checked(base64(hmacValue_, "encryptedHmacValue"), digest, block, "encryptedHmacValue");
      info.hasDataIntegrity = true;
    }
  }

  AgileEncryptionInfo info;

 private:
  static std::vector<std::uint8_t> checked(std::vector<std::uint8_t> value, std::size_t least, std::size_t blockSize,
                                           std::string_view name) {
    if (value.size() < least || value.size() % blockSize != 0) damaged("the attribute " + std::string(name) + " has the wrong length");
    return value;
  }

  unsigned depth_ = 0;
  bool keyData_ = false, dataIntegrity_ = false, passwordKey_ = false, inPassword_ = false, certificate_ = false;
  std::string hmacKey_, hmacValue_;
};

AgileEncryptionInfo parseAgile(std::span<const std::uint8_t> stream) {
  Bytes bytes(stream);
  if (bytes.u32(4) != 0x40) damaged("the Agile encryption's reserved field is not 0x40");
  AgileHandler handler;
  try {
    xmlread::XmlReader reader(handler, "EncryptionInfo", 16);
    reader.feed(std::string_view(reinterpret_cast<const char*>(stream.data()) + 8, stream.size() - 8));
    reader.finish();
  } catch (const xmlread::XmlError& error) {
    damaged(error.what());
  }
  handler.finish();
  return std::move(handler.info);
}

}  // namespace

EncryptionInfo parseEncryptionInfo(std::span<const std::uint8_t> stream) {
  try {
    if (stream.size() < 8) damaged("the EncryptionInfo stream is cut short");
    std::uint16_t major = cfb::load16(stream.data());
    std::uint16_t minor = cfb::load16(stream.data() + 2);
    if (major == 4 && minor == 4) return parseAgile(stream);
    if ((major == 2 || major == 3 || major == 4) && minor == 2) return parseStandard(stream);
    if ((major == 3 || major == 4) && minor == 3) unsupported("extensible encryption");
    unsupported("encryption version " + std::to_string(major) + "." + std::to_string(minor));
  } catch (Refusal& refusal) {
    return std::move(refusal.problem);
  }
}

}  // namespace qvorn::xlsx
