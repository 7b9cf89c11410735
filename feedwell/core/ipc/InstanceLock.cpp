#include "feedwell/core/ipc/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/logging/Logging.h"

namespace {

void LogUnavailable(const std::string& path, const std::string& reason) {
  if (auto log = GetLogger("Interprocess").lock()) {
    log->error("The instance lock {} cannot be taken ({}); a second Feedwell would not be refused", path, reason);
  }
}

}  // namespace

std::string InstanceLock::Name() {
  // The state's name carries the same suffix as the queue's, so the queue's name stands for both.
  return MessageQueueName() + ".instance-" + std::to_string(::geteuid());
}

std::string InstanceLock::Path() { return NamedObjectPath(Name()); }

InstanceLock::InstanceLock() : path_(Path()) {
  const std::string& path = path_;
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
      LogUnavailable(path, std::system_category().message(errno));
      return;
    }
    struct stat status {};
    if (::fstat(file, &status) != 0 || !IsThisUsersAlone(status)) {
      ::close(file);
      LogUnavailable(path, "it is not this user's alone");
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
    if (NameLeadsTo(Name(), file)) {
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
