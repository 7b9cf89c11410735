#include "testing/PrivateNetwork.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

bool BringLoopbackUp() {
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  ifreq request {};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(probe, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ::ioctl(probe, SIOCSIFFLAGS, &request) == 0;
  ::close(probe);
  return up;
}

}  // namespace

PrivateNetwork::PrivateNetwork() : formerNetwork_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
  const auto fail = [this](const char* step) {
    const std::string reason = std::string(step) + ": " + std::strerror(errno);
    if (formerNetwork_ >= 0) {
      ::setns(formerNetwork_, CLONE_NEWNET);
      ::close(formerNetwork_);
    }
    throw std::runtime_error("cannot make a private network: " + reason);
  };
  if (formerNetwork_ < 0) fail("open the network namespace");
  if (::unshare(CLONE_NEWNET) != 0) fail("unshare");
  if (!BringLoopbackUp()) fail("bring the loopback interface up");
}

PrivateNetwork::~PrivateNetwork() {
  // A thread left behind would run the tests that follow in the process there.
  if (::setns(formerNetwork_, CLONE_NEWNET) != 0) ADD_FAILURE() << "the thread stays in its private namespace: " << std::strerror(errno);
  ::close(formerNetwork_);
}
