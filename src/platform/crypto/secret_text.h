#pragma once

// Secret text that does not outlive its use: a password whose characters are wiped when
// it is replaced or goes, and the wiping itself. (Apart from the primitives so that the
// headers which hold a password need no cryptographic library.)

#include <cstddef>
#include <string>
#include <string_view>

namespace qvorn::crypto {

// Overwrites memory in a way the compiler may not drop as a dead store.
void wipe(void* bytes, std::size_t count) noexcept;

// A password or other secret text whose characters are wiped when it is replaced or goes.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::u16string_view text) { assign(text); }
  SecretText(const SecretText& other) { assign(other.view()); }
  SecretText& operator=(const SecretText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  ~SecretText() { clear(); }

  void assign(std::u16string_view text);
  void clear() noexcept;
  std::u16string_view view() const noexcept { return text_; }
  bool empty() const noexcept { return text_.empty(); }

 private:
  std::u16string text_;
};

}  // namespace qvorn::crypto
