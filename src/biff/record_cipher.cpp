#include "biff/record_cipher.h"

#include <algorithm>
#include <array>

#include "platform/crypto/primitives.h"

namespace qvorn::biff {

namespace {

constexpr std::size_t kBlockSize = 1024;
constexpr std::size_t kMaxPasswordCharacters = 255;  // RC4 schemes
constexpr std::size_t kMaxXorPasswordBytes = 15;

// The password's UTF-16 code units, low byte first; wiped when done.
class PasswordBytes {
 public:
  explicit PasswordBytes(std::u16string_view password) {
    std::size_t count = std::min(password.size(), kMaxPasswordCharacters);
    size_ = count * 2;
    for (std::size_t i = 0; i < count; ++i) {
      bytes_[2 * i] = static_cast<std::uint8_t>(password[i]);
      bytes_[2 * i + 1] = static_cast<std::uint8_t>(password[i] >> 8);
    }
  }
  ~PasswordBytes() { crypto::wipe(bytes_); }
  std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }

 private:
  std::array<std::uint8_t, kMaxPasswordCharacters * 2> bytes_{};
  std::size_t size_ = 0;
};

std::array<std::uint8_t, 4> blockNumber(std::uint32_t block) {
  return {static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(block >> 8),
          static_cast<std::uint8_t>(block >> 16), static_cast<std::uint8_t>(block >> 24)};
}

// RC4 restarted at every 1024-byte block with that block's key.
class BlockRc4Cipher : public RecordCipher {
 public:
  BlockRc4Cipher() = default;
  // The same key, a key stream of its own.
  BlockRc4Cipher(const BlockRc4Cipher&) : RecordCipher() {}
  BlockRc4Cipher& operator=(const BlockRc4Cipher&) = delete;

  void decrypt(std::uint64_t bodyOffset, std::size_t, std::size_t from, std::span<std::uint8_t> bytes) override {
    apply(bodyOffset + from, bytes);
  }
  void encrypt(std::uint64_t bodyOffset, std::size_t, std::size_t from, std::span<std::uint8_t> bytes) override {
    apply(bodyOffset + from, bytes);
  }

  void apply(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
      std::uint64_t block = offset / kBlockSize;
      std::size_t within = static_cast<std::size_t>(offset % kBlockSize);
      if (block != block_ || within < position_) {
        startBlock(static_cast<std::uint32_t>(block));
        block_ = block;
        position_ = 0;
      }
      rc4_.discard(within - position_);
      std::size_t part = std::min(bytes.size(), kBlockSize - within);
      rc4_.apply(bytes.data(), part);
      position_ = within + part;
      offset += part;
      bytes = bytes.subspan(part);
    }
  }

 protected:
  // Keys rc4_ for the block.
  virtual void startBlock(std::uint32_t block) = 0;
  crypto::Rc4 rc4_;

 private:
  std::uint64_t block_ = UINT64_MAX;
  std::size_t position_ = 0;  // key stream bytes used within the block
};

// RC4 with MD5: the block key is MD5 of the 5-byte password key and the block number.
class Md5Rc4Cipher : public BlockRc4Cipher {
 public:
  Md5Rc4Cipher(std::u16string_view password, std::span<const std::uint8_t, 16> salt) {
    crypto::Md5Digest passwordHash = crypto::Md5().update(PasswordBytes(password).bytes()).digest();
    std::array<std::uint8_t, 21> unit;
    std::copy_n(passwordHash.begin(), 5, unit.begin());
    std::copy(salt.begin(), salt.end(), unit.begin() + 5);
    crypto::Md5 repeated;
    for (int i = 0; i < 16; ++i) repeated.update(unit);
    crypto::Md5Digest intermediate = repeated.digest();
    std::copy_n(intermediate.begin(), baseKey_.size(), baseKey_.begin());
    crypto::wipe(passwordHash);
    crypto::wipe(unit);
    crypto::wipe(intermediate);
  }
  Md5Rc4Cipher(const Md5Rc4Cipher&) = default;
  ~Md5Rc4Cipher() override { crypto::wipe(baseKey_); }
  std::unique_ptr<RecordCipher> clone() const override { return std::make_unique<Md5Rc4Cipher>(*this); }

 protected:
  void startBlock(std::uint32_t block) override {
    crypto::Md5Digest key = crypto::Md5().update(baseKey_).update(blockNumber(block)).digest();
    rc4_.setKey(key);
    crypto::wipe(key);
  }

 private:
  std::array<std::uint8_t, 5> baseKey_{};
};

// RC4 CryptoAPI: the block key is SHA-1 of the salted password hash and the block
// number, cut to the key size; a 40-bit key is padded with zeros to 128 bits.
class Sha1Rc4Cipher : public BlockRc4Cipher {
 public:
  Sha1Rc4Cipher(std::u16string_view password, std::span<const std::uint8_t, 16> salt, std::uint32_t keyBits)
      : keyBytes_(keyBits / 8) {
    baseHash_ = crypto::Sha1().update(salt).update(PasswordBytes(password).bytes()).digest();
  }
  Sha1Rc4Cipher(const Sha1Rc4Cipher&) = default;
  ~Sha1Rc4Cipher() override { crypto::wipe(baseHash_); }
  std::unique_ptr<RecordCipher> clone() const override { return std::make_unique<Sha1Rc4Cipher>(*this); }

 protected:
  void startBlock(std::uint32_t block) override {
    crypto::Sha1Digest hash = crypto::Sha1().update(baseHash_).update(blockNumber(block)).digest();
    std::array<std::uint8_t, 16> padded{};
    if (keyBytes_ == 5) {
      std::copy_n(hash.begin(), 5, padded.begin());
      rc4_.setKey(padded);
    } else {
      rc4_.setKey(std::span<const std::uint8_t>(hash.data(), keyBytes_));
    }
    crypto::wipe(hash);
    crypto::wipe(padded);
  }

 private:
  crypto::Sha1Digest baseHash_{};
  std::size_t keyBytes_;
};

// The verifier and its hash decrypted with block 0's key, in one run of the key stream.
bool rc4VerifierMatches(BlockRc4Cipher& cipher, const Rc4FilePass& pass, bool sha1) {
  std::array<std::uint8_t, 36> bytes{};
  std::size_t hashSize = pass.encryptedVerifierHash.size();
  if (hashSize != (sha1 ? 20u : 16u)) return false;
  std::copy(pass.encryptedVerifier.begin(), pass.encryptedVerifier.end(), bytes.begin());
  std::copy(pass.encryptedVerifierHash.begin(), pass.encryptedVerifierHash.end(), bytes.begin() + 16);
  std::span<std::uint8_t> all(bytes.data(), 16 + hashSize);
  cipher.apply(0, all);
  std::span<const std::uint8_t> verifier(bytes.data(), 16);
  bool matches = false;
  if (sha1) {
    crypto::Sha1Digest hash = crypto::Sha1().update(verifier).digest();
    matches = crypto::equalSecret(hash, all.subspan(16));
    crypto::wipe(hash);
  } else {
    crypto::Md5Digest hash = crypto::Md5().update(verifier).digest();
    matches = crypto::equalSecret(hash, all.subspan(16));
    crypto::wipe(hash);
  }
  crypto::wipe(bytes);
  return matches;
}

// XOR obfuscation takes one byte per character: the low byte, or the high byte when
// the low one is zero; at most 15.
class XorPassword {
 public:
  explicit XorPassword(std::u16string_view password) {
    size_ = std::min(password.size(), kMaxXorPasswordBytes);
    for (std::size_t i = 0; i < size_; ++i) {
      auto low = static_cast<std::uint8_t>(password[i]);
      bytes_[i] = low != 0 ? low : static_cast<std::uint8_t>(password[i] >> 8);
    }
  }
  ~XorPassword() { crypto::wipe(bytes_); }
  std::size_t size() const { return size_; }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }

 private:
  std::array<std::uint8_t, kMaxXorPasswordBytes> bytes_{};
  std::size_t size_ = 0;
};

std::uint16_t verifierOf(const XorPassword& password) {
  // The bytes from the last to the first, then the count, each folded in after a
  // 15-bit rotation.
  std::uint16_t verifier = 0;
  auto fold = [&](std::uint8_t byte) {
    std::uint16_t carried = (verifier & 0x4000) != 0 ? 1 : 0;
    verifier = static_cast<std::uint16_t>((carried | ((verifier << 1) & 0x7FFF)) ^ byte);
  };
  for (std::size_t i = password.size(); i > 0; --i) fold(password[i - 1]);
  fold(static_cast<std::uint8_t>(password.size()));
  return static_cast<std::uint16_t>(verifier ^ 0xCE4B);
}

std::uint8_t rotateRight1(std::uint8_t b) { return static_cast<std::uint8_t>((b >> 1) | (b << 7)); }

class XorCipher : public RecordCipher {
 public:
  // The password has 1 to 15 bytes.
  XorCipher(const XorPassword& password, std::uint16_t key) {
    static constexpr std::array<std::uint8_t, 15> kPad = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                                          0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};
    const auto high = static_cast<std::uint8_t>(key >> 8);
    const auto low = static_cast<std::uint8_t>(key);
    // Odd places take the key's high byte, even places its low byte: the password
    // first, then the pad.
    std::size_t length = password.size();
    std::size_t index = length;
    if (index % 2 == 1) {
      array_[index] = rotateRight1(kPad[0] ^ high);
      --index;
      array_[index] = rotateRight1(password[length - 1] ^ low);
    }
    while (index > 0) {
      --index;
      array_[index] = rotateRight1(password[index] ^ high);
      --index;
      array_[index] = rotateRight1(password[index] ^ low);
    }
    // The places after the password, from the last, take the pad from its end; an even
    // length ends on pad byte 0, an odd one placed it already.
    int place = 15;
    for (int pad = 15 - static_cast<int>(length); pad > 0; pad -= 2, place -= 2) {
      array_[static_cast<std::size_t>(place)] = rotateRight1(kPad[static_cast<std::size_t>(pad)] ^ high);
      array_[static_cast<std::size_t>(place - 1)] = rotateRight1(kPad[static_cast<std::size_t>(pad - 1)] ^ low);
    }
  }
  XorCipher(const XorCipher&) = default;
  ~XorCipher() override { crypto::wipe(array_); }
  std::unique_ptr<RecordCipher> clone() const override { return std::make_unique<XorCipher>(*this); }

  void decrypt(std::uint64_t bodyOffset, std::size_t bodyLength, std::size_t from,
               std::span<std::uint8_t> bytes) override {
    std::size_t index = static_cast<std::size_t>((bodyOffset + bodyLength + from) % 16);
    for (std::uint8_t& b : bytes) {
      auto v = static_cast<std::uint8_t>(b ^ array_[index]);
      b = static_cast<std::uint8_t>((v >> 5) | (v << 3));
      index = (index + 1) % 16;
    }
  }
  void encrypt(std::uint64_t bodyOffset, std::size_t bodyLength, std::size_t from,
               std::span<std::uint8_t> bytes) override {
    std::size_t index = static_cast<std::size_t>((bodyOffset + bodyLength + from) % 16);
    for (std::uint8_t& b : bytes) {
      auto v = static_cast<std::uint8_t>((b << 5) | (b >> 3));
      b = static_cast<std::uint8_t>(v ^ array_[index]);
      index = (index + 1) % 16;
    }
  }

 private:
  std::array<std::uint8_t, 16> array_{};
};

}  // namespace

std::uint16_t xorPasswordVerifier(std::u16string_view password) { return verifierOf(XorPassword(password)); }

std::unique_ptr<RecordCipher> unlock(const FilePass& filePass, std::u16string_view password) {
  if (const auto* xorPass = std::get_if<XorFilePass>(&filePass)) {
    XorPassword bytes(password);
    if (bytes.size() == 0 || verifierOf(bytes) != xorPass->verifier) return nullptr;
    return std::make_unique<XorCipher>(bytes, xorPass->key);
  }
  if (const auto* rc4 = std::get_if<Rc4FilePass>(&filePass)) {
    bool sha1 = rc4->scheme == model::EncryptionScheme::Rc4CryptoApi;
    std::unique_ptr<BlockRc4Cipher> cipher;
    if (sha1) {
      cipher = std::make_unique<Sha1Rc4Cipher>(password, rc4->salt, rc4->keyBits);
    } else {
      cipher = std::make_unique<Md5Rc4Cipher>(password, rc4->salt);
    }
    if (!rc4VerifierMatches(*cipher, *rc4, sha1)) return nullptr;
    return cipher;
  }
  return nullptr;
}

std::optional<NewEncryption> newCryptoApiEncryption(std::u16string_view password) {
  Rc4FilePass fields;
  fields.scheme = model::EncryptionScheme::Rc4CryptoApi;
  fields.keyBits = 128;
  std::array<std::uint8_t, 16> verifier{};
  if (!crypto::secureRandom(fields.salt) || !crypto::secureRandom(verifier)) return std::nullopt;
  auto cipher = std::make_unique<Sha1Rc4Cipher>(password, fields.salt, fields.keyBits);
  crypto::Sha1Digest hash = crypto::Sha1().update(verifier).digest();
  std::array<std::uint8_t, 36> sealed{};
  std::copy(verifier.begin(), verifier.end(), sealed.begin());
  std::copy(hash.begin(), hash.end(), sealed.begin() + 16);
  cipher->apply(0, sealed);
  std::copy_n(sealed.begin(), 16, fields.encryptedVerifier.begin());
  fields.encryptedVerifierHash.assign(sealed.begin() + 16, sealed.end());
  crypto::wipe(verifier);
  crypto::wipe(hash);
  crypto::wipe(sealed);
  NewEncryption result;
  result.filePassBody = cryptoApiFilePassBody(fields);
  result.cipher = std::move(cipher);
  return result;
}

}  // namespace qvorn::biff
