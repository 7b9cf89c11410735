#include "feedwell/core/ipc/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/ipc/OwnedObject.h"
#include "feedwell/core/logging/Logging.h"

namespace {

void LogUnavailable(const std::string& path, const std::string& reason) {
  if (auto log = GetLogger("Interprocess").lock()) {
    log->error("The instance lock {} cannot be taken ({}); a second Feedwell would not be refused", path, reason);
  }
}

// $XDG_RUNTIME_DIR when it is a folder of this user's that no one else may write to: no other user
// can make a file in it. Empty otherwise.
std::string PrivateRuntimeFolder() {
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  if (folder == nullptr || folder[0] != '/') return "";
  struct stat status {};
  if (::lstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
      (status.st_mode & 022) != 0) {
    return "";
  }
  return folder;
}

bool MadeByAnotherUser(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && status.st_uid != ::geteuid();
}

}  // namespace

std::string InstanceLock::Name() {
  // The state's name carries the same suffix as the queue's, so the queue's name stands for both.
  return MessageQueueName() + ".instance-" + std::to_string(::geteuid());
}

std::string InstanceLock::Path() {
  const std::string folder = PrivateRuntimeFolder();
  return folder.empty() ? NamedObjectPath(Name()) : folder + "/" + Name();
}

InstanceLock::InstanceLock() : path_(Path()) {
  const std::string& path = path_;
  for (int attempt = 0; attempt < 10; ++attempt) {
    // Made anew where another user could have made it first; a file of this user's own that a
    // killed run left is opened as it is.
    int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0 && errno == EEXIST) {
      file = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      // Removed meanwhile by the instance that held it.
      if (file < 0 && errno == ENOENT) continue;
    }
    if (file < 0) {
      const int error = errno;
      if (MadeByAnotherUser(path)) {
        ReportHeldByAnotherUser();
      } else {
        LogUnavailable(path, std::system_category().message(error));
      }
      return;
    }
    struct stat status {};
    if (::fstat(file, &status) != 0 || !IsThisUsersAlone(status)) {
      ::close(file);
      if (status.st_uid != ::geteuid()) {
        ReportHeldByAnotherUser();
      } else {
        LogUnavailable(path, "it is not this user's alone");
      }
      return;
    }
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(file);
      if (error == EWOULDBLOCK) {
        outcome_ = Outcome::HeldByAnotherInstance;
        return;
      }
      LogUnavailable(path, std::system_category().message(error));
      return;
    }
    // The instance that held the lock removes the file as it ends; a lock taken on the removed
    // file would lock nothing.
    if (PathLeadsTo(path, file)) {
      file_ = file;
      outcome_ = Outcome::Taken;
      return;
    }
    ::close(file);
  }
  LogUnavailable(path, "its file keeps changing");
}

InstanceLock::~InstanceLock() {
  if (file_ < 0) return;
  // Removed while still locked, so that a start that opened it meanwhile sees it gone and tries anew.
  ::unlink(path_.c_str());
  ::close(file_);
}

void InstanceLock::ReportHeldByAnotherUser() const {
  ReportNameHeldByAnotherUser(path_, "The single-instance lock",
                              "a second Feedwell of yours with the same objects would not be refused.");
}
