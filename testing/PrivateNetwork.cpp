/*
 * Enters a new network namespace and brings up its loopback interface, which starts out down.
 */
#include "testing/PrivateNetwork.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

PrivateNetwork::PrivateNetwork() : network_(CLONE_NEWNET) {
  // The interface requests need a socket to go through; no data is sent on it.
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) ThreadNamespace::Fail("open a socket");
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // The present flags are read first, so that adding IFF_UP keeps the others.
  bool up = ::ioctl(probe, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ::ioctl(probe, SIOCSIFFLAGS, &request) == 0;
  ::close(probe);
  if (!up) ThreadNamespace::Fail("bring the loopback interface up");
}
