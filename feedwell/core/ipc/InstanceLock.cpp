#include "feedwell/core/ipc/InstanceLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/logging/Logging.h"

namespace {

// Below the home: the folders made, each for the user alone, when they do not exist.
const char* const kLockFolders[] = {".local", "state", "Feedwell"};

void LogUnavailable(const std::string& path, const std::string& reason) {
  if (auto log = GetLogger("Interprocess").lock()) {
    log->error("The instance lock {} cannot be taken ({}); a second Feedwell would not be refused", path, reason);
  }
}

std::string SystemReason(int error) { return std::system_category().message(error); }

// The home that the user database gives this process's user; empty when it gives none.
std::string UsersHome() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return "";
  }
  return found->pw_dir;
}

// A home shared by several computers (over the network) holds one lock for each of them.
std::string ComputerName() {
  char name[256] = {};
  return ::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? name : "localhost";
}

// The lock's folder, made where it is missing; -1 (errno set) when it cannot be opened.
int OpenLockFolder(const std::string& home) {
  int folder = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const char* name : kLockFolders) {
    if (folder < 0) return -1;
    ::mkdirat(folder, name, 0700);
    const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    ::close(folder);
    folder = inner;
    errno = error;
  }
  return folder;
}

// Takes away what stands under the name in the lock's folder, when it is not the lock's file; a
// folder only when it is empty. True when it is gone.
bool ReplaceableIn(int folder, const std::string& name) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (auto log = GetLogger("Interprocess").lock()) {
    log->warn("What stood in the place of the instance lock {} was not its file; it was taken away", name);
  }
  return ::unlinkat(folder, name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT;
}

}  // namespace

std::string InstanceLock::Path() {
  const std::string home = UsersHome();
  if (home.empty()) return "";
  std::string path = home;
  for (const char* name : kLockFolders) path += std::string("/") + name;
  return path + "/" + MessageQueueName() + "." + ComputerName() + ".lock";
}

InstanceLock::InstanceLock() : path_(Path()) {
  if (path_.empty()) {
    LogUnavailable("(no home)", "the user database gives this user no home");
    return;
  }
  const int folder = OpenLockFolder(UsersHome());
  if (folder < 0) {
    LogUnavailable(path_, "its folder: " + SystemReason(errno));
    return;
  }
  // Others who may make files in the folder could replace the lock's file or hold it. The folder
  // is Feedwell's own: one that this user opened to others is closed again.
  struct stat status {};
  if (::fstat(folder, &status) != 0 || status.st_uid != ::geteuid() ||
      ((status.st_mode & 022) != 0 && ::fchmod(folder, status.st_mode & 0700) != 0)) {
    ::close(folder);
    LogUnavailable(path_, "its folder is not this user's alone");
    return;
  }
  TakeIn(folder);
  ::close(folder);
}

void InstanceLock::TakeIn(int folder) {
  const std::string name = path_.substr(path_.rfind('/') + 1);
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int file = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat status {};
    if (file < 0 || ::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
      const int error = errno;
      if (file >= 0) ::close(file);
      // Only this user may make anything in the folder, and a lock's file holds nothing: what
      // stands in its place (a link, a fifo, a folder) is taken away, and another start whose
      // lock it would have been sees its file gone and tries anew.
      if ((file >= 0 || error == ELOOP || error == EISDIR) && ReplaceableIn(folder, name)) continue;
      LogUnavailable(path_, file < 0 ? SystemReason(error) : "it is not a file of this user's and cannot be replaced");
      return;
    }
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(file);
      if (error == EWOULDBLOCK) {
        outcome_ = Outcome::HeldByAnotherInstance;
      } else {
        LogUnavailable(path_, SystemReason(error));
      }
      return;
    }
    // The instance that held the lock removes the file as it ends; a lock taken on the removed
    // file would lock nothing.
    if (PathLeadsTo(path_, file)) {
      file_ = file;
      outcome_ = Outcome::Taken;
      return;
    }
    ::close(file);
  }
  LogUnavailable(path_, "its file keeps changing");
}

InstanceLock::~InstanceLock() {
  if (file_ < 0) return;
  // Removed while still locked, so that a start that opened it meanwhile sees it gone and tries anew.
  ::unlink(path_.c_str());
  ::close(file_);
}
