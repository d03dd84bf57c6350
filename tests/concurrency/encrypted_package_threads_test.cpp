// An encrypted package decrypted on several threads: the chunks one thread reads are
// decrypted in place by others while it reads on, and the bytes must be those of one
// thread (the ThreadSanitizer build of this program checks that nothing races). Also the
// stated size against the bytes present.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "memory_stream.h"
#include "platform/crypto/hash_algorithm.h"
#include "xlsx/encrypted_package.h"

namespace qvorn {
namespace {

// A stream of `size` package bytes (not a whole number of blocks) after its 8-byte size:
// random bytes stand for the encrypted ones, which any key decrypts to something.
std::vector<std::uint8_t> streamFor(std::uint64_t size) {
  std::uint64_t blocks = (size + 15) / 16 * 16;
  std::vector<std::uint8_t> stream(8 + blocks);
  for (int i = 0; i < 8; ++i) stream[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
  std::mt19937 random(7);
  for (std::size_t i = 8; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(random());
  return stream;
}

xlsx::EncryptionInfo agileInfo() {
  xlsx::AgileEncryptionInfo info;
  info.keyData.keyBits = 256;
  info.keyData.hash = crypto::HashAlgorithm::Sha512;
  info.keyData.salt.assign(16, 0x5A);
  return info;
}

xlsx::EncryptionInfo standardInfo() { return xlsx::StandardEncryptionInfo{}; }

std::vector<std::uint8_t> decrypted(const std::vector<std::uint8_t>& stream, const xlsx::EncryptionInfo& info,
                                    unsigned threads) {
  crypto::SecretBytes key(std::holds_alternative<xlsx::AgileEncryptionInfo>(info) ? 32 : 16);
  for (std::size_t i = 0; i < key.size(); ++i) key.data()[i] = static_cast<std::uint8_t>(3 * i + 1);
  xlsx::DecryptedPackage package = xlsx::decryptPackage(testing::streamOf(stream), info, key, threads);
  return {package.bytes().begin(), package.bytes().end()};
}

TEST(EncryptedPackageThreads, ManyThreadsDecryptAsOne) {
  // Eleven chunks of 256 KiB and a part of one, the last segment and block cut short.
  std::vector<std::uint8_t> stream = streamFor(11 * 262144 + 5000 + 7);
  for (const xlsx::EncryptionInfo& info : {agileInfo(), standardInfo()}) {
    std::vector<std::uint8_t> one = decrypted(stream, info, 1);
    ASSERT_EQ(one.size(), 11u * 262144 + 5000 + 7);
    for (unsigned threads : {2u, 5u, 16u, 0u}) EXPECT_EQ(decrypted(stream, info, threads), one) << threads;
  }
}

TEST(EncryptedPackageThreads, SizePastTheBytesPresentIsRefusedBeforeAllocating) {
  for (std::uint64_t claimed : {std::uint64_t{4097}, std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
    std::vector<std::uint8_t> stream = streamFor(4096);
    for (int i = 0; i < 8; ++i) stream[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(claimed >> (8 * i));
    try {
      decrypted(stream, agileInfo(), 4);
      ADD_FAILURE() << claimed;
    } catch (const xlsx::EncryptedPackageError& error) {
      EXPECT_FALSE(error.integrity);
      EXPECT_NE(std::string(error.what()).find("claims " + std::to_string(claimed) + " bytes"), std::string::npos);
    }
  }
  std::vector<std::uint8_t> cut = {1, 0, 0};
  EXPECT_THROW(decrypted(cut, standardInfo(), 1), xlsx::EncryptedPackageError);
}

}  // namespace
}  // namespace qvorn
