/*
 * Creates a pseudo-terminal pair and works its master side. The constructor opens the master,
 * unlocks the slave, keeps its path and sets raw mode; Write then feeds the slave, and ReadUntil
 * gathers what the slave wrote in received_, which keeps growing from call to call. Failures in
 * the setup and in Write are reported as test failures and not thrown, so the test's code runs on
 * after them.
 */
#include "testing/PseudoTerminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "testing/Slowdown.h"

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    ADD_FAILURE() << "cannot create a pseudo-terminal: " << std::strerror(errno);
    return;
  }
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    ADD_FAILURE() << "cannot name the pseudo-terminal: " << std::strerror(errno);
    return;
  }
  slaveName_ = name;
  // On Linux the settings made through the master are those of the slave's line, so the pair is
  // raw before anyone opens the slave.
  termios settings{};
  ::tcgetattr(master_, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(master_, TCSANOW, &settings);
}

PseudoTerminal::~PseudoTerminal() { CloseMaster(); }

void PseudoTerminal::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A master set not to block (a flood of its own): wait until the slave side reads.
      pollfd writable{master_, POLLOUT, 0};
      ::poll(&writable, 1, 100);
      continue;
    }
    if (n <= 0) {
      ADD_FAILURE() << "cannot write to the pseudo-terminal: " << std::strerror(errno);
      return;
    }
    // A write may take only part of the bytes; the next round goes on from here.
    done += static_cast<size_t>(n);
  }
}

bool PseudoTerminal::ReadUntil(const std::function<bool(const std::string&)>& done,
                               std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(timeout);
  // The condition is tried before the deadline, so bytes from an earlier call can satisfy it
  // without another read.
  while (!done(received_)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{master_, POLLIN, 0};
    // A timeout or an interruption goes back to the checks above, where the deadline decides.
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    // With the slave closed, poll reports the hang-up at once instead of waiting, so the pause
    // below keeps this loop from spinning.
    if (!(fd.revents & POLLIN)) {
      // Nobody holds the slave side open: nothing can arrive until someone does.
      ::usleep(1000);
      continue;
    }
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) received_.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  // With -1 a second call, the destructor's included, does nothing. poll ignores a negative
  // descriptor, so a later ReadUntil whose condition does not hold waits out its limit.
  master_ = -1;
}
