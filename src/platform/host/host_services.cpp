#include "platform/host/host_services.h"

#include <cstdlib>

#include "platform/text/codepage.h"

namespace qvorn::host {

namespace {

std::optional<std::u16string> fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return text::utf8ToUtf16(value);
}

}  // namespace

RegisteredUser HostServices::currentRegisteredUser() const {
  if (registeredUser) return *registeredUser;
  return RegisteredUser{fromEnvironment("QVORN_REGISTERED_OWNER"), fromEnvironment("QVORN_REGISTERED_ORGANIZATION")};
}

}  // namespace qvorn::host
