#include "feedwell/core/ipc/InstanceLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "feedwell/core/ipc/InterprocessNames.h"
#include "feedwell/core/ipc/NamedObjectFile.h"
#include "feedwell/core/logging/Logging.h"

namespace {

// Below the home: the folders made, each for the user alone, when they do not exist.
const char* const kLockFolders[] = {".local", "state", "Feedwell"};

void LogPartUnavailable(const char* part, const std::string& why) {
  if (auto log = GetLogger("Interprocess").lock()) log->warn("The instance lock's {} cannot be taken: {}", part, why);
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

}  // namespace

// The user's id and the queue's name (both objects' names end alike), which may be too long for a
// socket's name whole (FEEDWELL_IPC_SUFFIX is free): a long one is named by its 64-bit FNV-1a hash.
std::string InstanceLock::SocketName() {
  const std::string objects = MessageQueueName();
  std::string name = fmt::format("feedwell-instance-{}-{}", ::geteuid(), objects);
  if (name.size() < sizeof(sockaddr_un::sun_path)) return name;
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : objects) hash = (hash ^ c) * 1099511628211ull;
  return fmt::format("feedwell-instance-{}-{:016x}", ::geteuid(), hash);
}

namespace {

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
  std::string whySocket;
  const Part socket = TakeSocket(whySocket);
  if (socket == Part::HeldByAnotherInstance) {
    outcome_ = Outcome::HeldByAnotherInstance;
    return;
  }
  std::string whyFile;
  const Part file = TakeFile(whyFile);
  if (file == Part::HeldByAnotherInstance) {
    outcome_ = Outcome::HeldByAnotherInstance;
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    return;
  }
  if (socket == Part::Taken || file == Part::Taken) {
    outcome_ = Outcome::Taken;
    if (socket != Part::Taken) LogPartUnavailable("socket", whySocket);
    if (file != Part::Taken) LogPartUnavailable("file", whyFile);
    return;
  }
  whyUnavailable_ = "its socket: " + whySocket + "; its file: " + whyFile;
  if (auto log = GetLogger("Interprocess").lock()) {
    log->error("The instance lock cannot be taken ({}); Feedwell does not start, so that two never run at once",
               whyUnavailable_);
  }
}

InstanceLock::Part InstanceLock::TakeSocket(std::string& why) {
  const std::string name = SocketName();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The abstract namespace: a zero byte, then the name, its length given by the address's.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const int bound = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (bound < 0) {
    why = SystemReason(errno);
    return Part::Unavailable;
  }
  // Never accepted: a refused start's knock waits in the backlog until this process ends.
  if (::bind(bound, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(bound, SOMAXCONN) == 0) {
    socket_ = bound;
    return Part::Taken;
  }
  const int error = errno;
  ::close(bound);
  if (error != EADDRINUSE) {
    why = SystemReason(error);
    return Part::Unavailable;
  }
  // Who holds the name: the credentials of the socket that listens under it.
  const int knock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ucred holder{};
  socklen_t size = sizeof holder;
  const bool answered = knock >= 0 && ::connect(knock, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                        ::getsockopt(knock, SOL_SOCKET, SO_PEERCRED, &holder, &size) == 0;
  const int knockError = errno;
  if (knock >= 0) ::close(knock);
  if (answered && holder.uid == ::geteuid()) return Part::HeldByAnotherInstance;
  why = answered ? fmt::format("its name is held by process {} of another user ({})", holder.pid, holder.uid)
                 : "its name is held, and its holder cannot be asked (" + SystemReason(knockError) + ")";
  return Part::Unavailable;
}

InstanceLock::Part InstanceLock::TakeFile(std::string& why) {
  if (path_.empty()) {
    why = "the user database gives this user no home";
    return Part::Unavailable;
  }
  const int folder = OpenLockFolder(UsersHome());
  if (folder < 0) {
    why = path_ + ": its folder: " + SystemReason(errno);
    return Part::Unavailable;
  }
  // Others who may make files in the folder could replace the lock's file or hold it.
  struct stat status {};
  if (::fstat(folder, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 022) != 0) {
    ::close(folder);
    why = path_ + ": its folder is not this user's alone";
    return Part::Unavailable;
  }
  const Part part = TakeIn(folder, why);
  ::close(folder);
  return part;
}

InstanceLock::Part InstanceLock::TakeIn(int folder, std::string& why) {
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
      why = path_ + ": " + (file < 0 ? SystemReason(error) : "it is not a file of this user's and cannot be replaced");
      return Part::Unavailable;
    }
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(file);
      if (error == EWOULDBLOCK) return Part::HeldByAnotherInstance;
      why = path_ + ": " + SystemReason(error);
      return Part::Unavailable;
    }
    // The instance that held the lock removes the file as it ends; a lock taken on the removed
    // file would lock nothing.
    if (PathLeadsTo(path_, file)) {
      file_ = file;
      return Part::Taken;
    }
    ::close(file);
  }
  why = path_ + ": its file keeps changing";
  return Part::Unavailable;
}

InstanceLock::~InstanceLock() {
  if (socket_ >= 0) ::close(socket_);
  if (file_ < 0) return;
  // Removed while still locked, so that a start that opened it meanwhile sees it gone and tries anew.
  ::unlink(path_.c_str());
  ::close(file_);
}
