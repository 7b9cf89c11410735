#include "testing/PrivateSharedMemory.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

PrivateSharedMemory::PrivateSharedMemory(std::size_t bytes)
    : formerMounts_(::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC)) {
  const auto fail = [this](const char* step) {
    const std::string reason = std::string(step) + ": " + std::strerror(errno);
    if (formerMounts_ >= 0) {
      ::setns(formerMounts_, CLONE_NEWNS);
      ::close(formerMounts_);
    }
    throw std::runtime_error("cannot make a private /dev/shm: " + reason);
  };
  if (formerMounts_ < 0) fail("open the mount namespace");
  if (::unshare(CLONE_NEWNS) != 0) fail("unshare");
  // Nothing mounted here may reach the computer's mounts.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("make the mounts private");
  const std::string options = "size=" + std::to_string(bytes) + ",mode=1777";
  if (::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) fail("mount");
}

PrivateSharedMemory::~PrivateSharedMemory() {
  // A thread left behind would run the tests that follow in the process there.
  if (::setns(formerMounts_, CLONE_NEWNS) != 0) ADD_FAILURE() << "the thread stays in its private namespace: " << std::strerror(errno);
  ::close(formerMounts_);
}
