#include "testing/PrivateSharedMemory.h"

#include <sched.h>
#include <sys/mount.h>

#include <string>

PrivateSharedMemory::PrivateSharedMemory(std::size_t bytes) : mounts_(CLONE_NEWNS) {
  // Nothing mounted here may reach the computer's mounts.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    ThreadNamespace::Fail("make the mounts private");
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=1777";
  if (::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    ThreadNamespace::Fail("mount a tmpfs at /dev/shm");
  }
}
