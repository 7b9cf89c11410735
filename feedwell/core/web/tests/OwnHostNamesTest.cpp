#include "feedwell/core/web/OwnHostNames.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <string>

#include <gtest/gtest.h>

namespace {

struct HostCase {
  std::string host;
  unsigned short port;
  bool own;
};

TEST(OwnHostNames, LoopbackNamesAndAddressesWithTheServersPort) {
  for (const HostCase& c : {HostCase{"localhost:8080", 8080, true}, HostCase{"LocalHost:8080", 8080, true},
                            HostCase{"app.localhost:8080", 8080, true}, HostCase{"localhost", 80, true},
                            HostCase{"127.0.0.1:8080", 8080, true}, HostCase{"127.9.8.7:8080", 8080, true},
                            HostCase{"[::1]:8080", 8080, true}, HostCase{"[::1]", 80, true},
                            HostCase{"localhost", 8080, false}, HostCase{"localhost:8081", 8080, false},
                            HostCase{"localhost:", 8080, false}, HostCase{"localhost:80x", 80, false},
                            HostCase{"localhost:+8080", 8080, false}, HostCase{"attacker.test:8080", 8080, false},
                            HostCase{"localhost.attacker.test:8080", 8080, false},
                            HostCase{"xlocalhost:8080", 8080, false}, HostCase{"192.0.2.1:8080", 8080, false},
                            HostCase{"[::1:8080", 8080, false}, HostCase{"::1:8080", 8080, false},
                            HostCase{":8080", 8080, false}, HostCase{"", 80, false}}) {
    EXPECT_EQ(NamesThisMachine(c.host, c.port), c.own) << c.host << " port " << c.port;
  }
}

TEST(OwnHostNames, HostNameAndInterfaceAddresses) {
  char name[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  EXPECT_TRUE(NamesThisMachine(std::string(name) + ":8080", 8080)) << name;
  EXPECT_FALSE(NamesThisMachine(std::string(name) + ".attacker.test:8080", 8080)) << name;

  ifaddrs* interfaces = nullptr;
  ASSERT_EQ(::getifaddrs(&interfaces), 0);
  int checked = 0;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
    EXPECT_TRUE(NamesThisMachine(std::string(text) + ":8080", 8080)) << text;
    ++checked;
  }
  ::freeifaddrs(interfaces);
  EXPECT_GT(checked, 0);
}

}  // namespace
