#include "xml/xml_environment.h"

#include "platform/host/document_time.h"

namespace qvorn::xml {

XmlEnvironment environmentOf(const host::HostServices& host) {
  XmlEnvironment environment;
  host::RegisteredUser user = host.currentRegisteredUser();
  environment.owner = std::move(user.owner);
  environment.organization = std::move(user.organization);
  environment.created = host::documentTime();
  if (host.display.digitWidth > 0) environment.digitWidth = host.display.digitWidth;
  if (host.display.pixelsPerInchY > 0) environment.pixelsPerInch = host.display.pixelsPerInchY;
  return environment;
}

}  // namespace qvorn::xml
