#pragma once
// Where the makers' documentation server is: a deployment setting with a built-in default that the
// environment variable FEEDWELL_HELP_SERVER ("host" or "host:port") replaces.

#include <string>

struct HelpServer {
  std::string host;
  unsigned short port = 443;

  // The host as it stands in a URL or a Host header: an IPv6 address in brackets, and the port
  // when it is not 443.
  std::string Authority() const;
};

extern const char kDefaultHelpHost[];

// The setting from the environment, or the default when it is unset or not a plain host[:port]
// (that case is logged on the logger "Help").
HelpServer GetHelpServer();
