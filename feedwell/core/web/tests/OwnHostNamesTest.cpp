#include "feedwell/core/web/OwnHostNames.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/ChildProcess.h"
#include "testing/RunCommand.h"
#include "testing/TemporaryFolder.h"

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
  char hostName[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(::gethostname(hostName, sizeof hostName - 1), 0);
  const std::string name = hostName;
  // Its names on the LAN: as it stands, with the root's dot, as mDNS announces it.
  for (const std::string& own : std::vector<std::string>{name, name + ".", name + ".local", name + ".local.", "LOCALHOST."}) {
    EXPECT_TRUE(NamesThisMachine(own + ":8080", 8080)) << own;
  }
  for (const std::string& other : std::vector<std::string>{name + ".attacker.test", name + "..", "attacker.test.", name + "local", "local",
                                   ".local", name + ".local.attacker.test"}) {
    EXPECT_FALSE(NamesThisMachine(other + ":8080", 8080)) << other;
  }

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

// The host name of a machine on a LAN with a domain ("box.example.test"): its full name, its first
// label and its mDNS name are its own, another site's names are not. The probe runs under that host
// name in a UTS namespace of its own, which needs root.
TEST(OwnHostNames, NamesOfAHostWithADomain) {
  if (::geteuid() != 0) GTEST_SKIP() << "a host name of the test's own needs root";
  TemporaryFolder folder;
  const std::string output = folder.Native() + "/answers";
  const std::vector<std::pair<std::string, bool>> cases = {
      {"box.example.test:8080", true}, {"BOX.Example.Test.:8080", true}, {"box:8080", true},
      {"box.:8080", true},              {"box.local:8080", true},        {"box.local.:8080", true},
      {"box.attacker.test:8080", false}, {"example.test:8080", false},   {"attacker.test:8080", false},
      {"box.example.test:8081", false}, {"box.example:8080", false},     {"x.box.example.test:8080", false}};
  std::string command = "hostname box.example.test && exec " + ShellQuote(FEEDWELL_OWN_HOST_NAMES_PROBE);
  for (const auto& [host, own] : cases) command += " " + ShellQuote(host);
  command += " > " + ShellQuote(output);
  ChildProcess probe({"unshare", "--uts", "sh", "-c", command});
  const auto status = probe.WaitForExit();
  if (status != 0) GTEST_SKIP() << "no UTS namespace of the test's own here";
  std::istringstream answers(TemporaryFolder::ReadFile(output));
  for (const auto& [host, own] : cases) {
    std::string answer;
    ASSERT_TRUE(std::getline(answers, answer)) << host;
    EXPECT_EQ(answer, own ? "1" : "0") << host;
  }
}

}  // namespace
