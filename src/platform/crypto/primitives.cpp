#include "platform/crypto/primitives.h"

#include <sys/random.h>

#include <cerrno>

#include <nettle/memops.h>

namespace qvorn::crypto {

bool equalSecret(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  return a.size() == b.size() && nettle_memeql_sec(a.data(), b.data(), a.size()) != 0;
}

bool secureRandom(std::span<std::uint8_t> bytes) noexcept {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void Rc4::discard(std::size_t count) {
  std::uint8_t scratch[256] = {};
  while (count > 0) {
    std::size_t part = count < sizeof scratch ? count : sizeof scratch;
    arcfour_crypt(&context_, part, scratch, scratch);
    count -= part;
  }
  wipe(scratch, sizeof scratch);
}

}  // namespace qvorn::crypto
