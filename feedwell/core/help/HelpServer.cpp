#include "feedwell/core/help/HelpServer.h"

#include <cstdlib>

#include "feedwell/core/logging/Logging.h"
#include "support/net/Url.h"

// The deployment names the makers' documentation server through FEEDWELL_HELP_SERVER. The default is
// a reserved name that never resolves, so an unconfigured Help asks no stranger's server and falls
// back to the local help files at once.
const char kDefaultHelpHost[] = "docs.dorvane.invalid";

std::string HelpServer::Authority() const {
  std::string authority = host.find(':') == std::string::npos ? host : "[" + host + "]";
  if (port != 443) authority += ":" + std::to_string(port);
  return authority;
}

HelpServer GetHelpServer() {
  HelpServer server{kDefaultHelpHost, 443};
  const char* setting = std::getenv("FEEDWELL_HELP_SERVER");
  if (setting == nullptr || *setting == '\0') return server;
  std::string scheme, host, path, query;
  int port = -1;
  if (nut::ParseUrl(setting, scheme, host, port, path, query) && scheme.empty() && path.empty() &&
      query.empty()) {
    server.host = host;
    if (port != -1) server.port = static_cast<unsigned short>(port);
  } else if (auto log = GetLogger("Help").lock()) {
    log->warn("FEEDWELL_HELP_SERVER is not a host[:port] ({}); using {}", setting, kDefaultHelpHost);
  }
  return server;
}
