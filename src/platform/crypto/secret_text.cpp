#include "platform/crypto/secret_text.h"

#include <string.h>

namespace qvorn::crypto {

void wipe(void* bytes, std::size_t count) noexcept {
  if (count > 0) explicit_bzero(bytes, count);
}

void SecretText::assign(std::u16string_view text) {
  clear();
  // Reserved once, so the characters never move to a buffer that would be left unwiped.
  std::u16string fresh;
  fresh.reserve(text.size() < 32 ? 32 : text.size());
  fresh.assign(text);
  text_.swap(fresh);
}

void SecretText::clear() noexcept {
  wipe(text_.data(), text_.size() * sizeof(char16_t));
  text_.clear();
}

}  // namespace qvorn::crypto
