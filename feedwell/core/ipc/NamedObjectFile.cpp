/*
 * Looks at, reserves and names the files in /dev/shm behind interprocess objects, with system
 * calls that ask afresh each time and keep no state here. An object already open is judged through
 * its descriptor, because its name may meanwhile lead to another file. Names are looked up with
 * lstat, so a symbolic link is judged as itself and not followed. Steps that must succeed throw
 * the library's exception, while plain questions answer a failure with a fallback value.
 */
#include "feedwell/core/ipc/NamedObjectFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include <limits>
#include <random>

#include <boost/interprocess/exceptions.hpp>
#include <fmt/format.h>

std::string NamedObjectPath(const std::string& name) { return "/dev/shm/" + name; }

bool IsThisUsersAlone(const struct stat& status) {
  // Mode 0600 leaves 0 under the mask and passes; 0640 leaves 040 and fails.
  return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

void RequireThisUsersAlone(int descriptor, const std::string& name) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    throw boost::interprocess::interprocess_exception(("cannot look at " + name).c_str());
  }
  if (status.st_uid != ::geteuid()) {
    throw boost::interprocess::interprocess_exception(
        (name + " is held by another user of this computer").c_str());
  }
  if (!IsThisUsersAlone(status)) {
    throw boost::interprocess::interprocess_exception(
        (name + " is open to other users of this computer").c_str());
  }
}

NameHolder HolderOfName(const std::string& name) {
  struct stat status {};
  if (::lstat(NamedObjectPath(name).c_str(), &status) != 0) return NameHolder::Nobody;
  return status.st_uid == ::geteuid() ? NameHolder::ThisUser : NameHolder::AnotherUser;
}

long long ObjectSize(int descriptor) {
  struct stat status {};
  return ::fstat(descriptor, &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

unsigned long long RoomForObjects() {
  struct statvfs folder {};
  // The largest value on failure keeps a caller that compares sizes from seeing a shortage nobody
  // measured.
  if (::statvfs(NamedObjectPath("").c_str(), &folder) != 0) return std::numeric_limits<unsigned long long>::max();
  return static_cast<unsigned long long>(folder.f_bavail) * folder.f_frsize;
}

void ReserveObjectMemory(int descriptor, long long size) {
  // The error comes back as the result, not in errno, and a size beyond the file's end would also
  // lengthen it.
  const int error = ::posix_fallocate(descriptor, 0, static_cast<off_t>(size));
  if (error == 0) return;
  if (error == ENOSPC) {
    throw boost::interprocess::interprocess_exception(
        fmt::format("/dev/shm has no room for its {} bytes", size).c_str());
  }
  throw boost::interprocess::interprocess_exception(boost::interprocess::error_info(error));
}

std::string WhyBuildFaulted(const std::string& built, int descriptor, long long size) {
  if (ObjectSize(descriptor) == size) return built + " lost pages to another program while it was made";
  return built + " was cut short while it was made";
}

namespace {

bool LeadsTo(const std::string& path, const struct stat& open) {
  struct stat named {};
  // Inode numbers are unique only within one device, so both must match.
  return ::lstat(path.c_str(), &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace

bool NameLeadsTo(const std::string& name, const struct stat& open) { return LeadsTo(NamedObjectPath(name), open); }

bool PathLeadsTo(const std::string& path, int descriptor) {
  struct stat open {};
  return ::fstat(descriptor, &open) == 0 && LeadsTo(path, open);
}

std::string PrivateObjectPrefix(const std::string& name) { return fmt::format("{}.private-{}-", name, ::getpid()); }

std::string PrivateObjectName(const std::string& name) {
  std::random_device random;
  // Zero padding fixes the random part at 16 digits: "q" in process 42 gives "q.private-42-" and
  // those digits.
  return fmt::format("{}{:08x}{:08x}", PrivateObjectPrefix(name), random(), random());
}

void NameBuiltObject(const std::string& built, const std::string& name) {
  const std::string builtPath = NamedObjectPath(built);
  // The kernel checks and renames in one step, so no process can take the name in between.
  if (::renameat2(AT_FDCWD, builtPath.c_str(), AT_FDCWD, NamedObjectPath(name).c_str(), RENAME_NOREPLACE) == 0) return;
  // Saved first, since unlink may overwrite errno.
  const int error = errno;
  ::unlink(builtPath.c_str());
  throw boost::interprocess::interprocess_exception(boost::interprocess::error_info(error));
}
