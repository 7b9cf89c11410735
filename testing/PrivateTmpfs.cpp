#include "testing/PrivateTmpfs.h"

#include <sched.h>
#include <sys/mount.h>

#include <cstdio>

PrivateTmpfs::PrivateTmpfs(const std::string& folder, std::size_t bytes, mode_t mode) : mounts_(CLONE_NEWNS) {
  // Nothing mounted here may reach the computer's mounts.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    ThreadNamespace::Fail("make the mounts private");
  }
  char octal[16];
  std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode));
  const std::string options = "size=" + std::to_string(bytes) + ",mode=" + octal;
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    ThreadNamespace::Fail("mount a tmpfs at " + folder);
  }
}
