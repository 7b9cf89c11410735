/*
 * Mounts a tmpfs over a folder in a mount namespace of its own, and lets a test exhaust it, empty
 * it again or turn it read-only. The constructor has to cut the propagation of mounts before it
 * mounts anything. Fill and FreeRoom share just the filler names, numbered from 0.
 */
#include "testing/PrivateTmpfs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

PrivateTmpfs::PrivateTmpfs(const std::string& folder, const std::string& options)
    : mounts_(CLONE_NEWNS), folder_(folder) {
  // Nothing mounted here may reach the computer's mounts.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    ThreadNamespace::Fail("make the mounts private");
  }
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    ThreadNamespace::Fail("mount a tmpfs at " + folder);
  }
}

void PrivateTmpfs::MakeReadOnly() {
  // A remount replaces the mount's flags, so nosuid and nodev are given again beside read-only.
  if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
    ThreadNamespace::Fail("make " + folder_ + " read-only");
  }
}

namespace {

std::string FillerName(const std::string& folder, int file) { return folder + "/filler-" + std::to_string(file); }

}  // namespace

void PrivateTmpfs::Fill() {
  const std::vector<char> block(4096, 'x');
  // New files while there are names left, then the last one's data while there is room.
  int last = -1;
  for (int file = 0;; ++file) {
    const int opened = ::open(FillerName(folder_, file).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (opened < 0) break;
    // Only the newest file stays open, so the number of files is not bound by the limit on open
    // descriptors.
    if (last >= 0) ::close(last);
    last = opened;
  }
  if (last < 0) return;
  // A short write still counts as progress; the loop ends when a write fails or takes nothing.
  while (::write(last, block.data(), block.size()) > 0) {
  }
  ::close(last);
}

void PrivateTmpfs::FreeRoom() {
  // Fill numbers its files without gaps, so the first name that cannot be removed ends the search.
  for (int file = 0; ::unlink(FillerName(folder_, file).c_str()) == 0; ++file) {
  }
}
