#include "platform/host/document_time.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qvorn::host {

std::int64_t documentTime() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    std::int64_t seconds = 0;
    const char* end = epoch + std::strlen(epoch);
    auto [ptr, error] = std::from_chars(epoch, end, seconds);
    if (error == std::errc() && ptr == end) return seconds;
  }
  return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace qvorn::host
