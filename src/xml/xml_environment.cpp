#include "xml/xml_environment.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qvorn::xml {

namespace {

// SOURCE_DATE_EPOCH when it holds a whole number of seconds, else the clock.
std::int64_t creationTime() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    std::int64_t seconds = 0;
    const char* end = epoch + std::strlen(epoch);
    auto [ptr, error] = std::from_chars(epoch, end, seconds);
    if (error == std::errc() && ptr == end) return seconds;
  }
  return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

XmlEnvironment environmentOf(const host::HostServices& host) {
  XmlEnvironment environment;
  host::RegisteredUser user = host.currentRegisteredUser();
  environment.owner = std::move(user.owner);
  environment.organization = std::move(user.organization);
  environment.created = creationTime();
  if (host.display.digitWidth > 0) environment.digitWidth = host.display.digitWidth;
  if (host.display.pixelsPerInchY > 0) environment.pixelsPerInch = host.display.pixelsPerInchY;
  return environment;
}

}  // namespace qvorn::xml
