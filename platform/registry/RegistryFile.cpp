/*
 * Finds, reads and rewrites the file that holds a registry tree. LoadStore turns the file into a
 * StoredKey tree; UpdateStore takes the lock, calls LoadStore, lets the caller change the tree and
 * hands the encoded result to Replace. Failures of system calls come back as Result codes, mostly
 * through FromErrno.
 */
#include "platform/registry/RegistryFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <boost/filesystem/path.hpp>

#include "platform/files/ReplacementFile.h"
#include "platform/folders/XdgFolders.h"
#include "platform/registry/RegistryFormat.h"

namespace platform::registry {
namespace {

// Larger files are not a store this system wrote.
constexpr off_t kMaxStoreBytes = off_t{256} << 20;

// Owns one file descriptor and closes it on every return path; copying is disabled because two
// owners would close it twice. A negative value stands for a failed open and is not closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }

 private:
  int fd_;
};

Result FromErrno(int error) {
  return (error == EACCES || error == EPERM || error == EROFS) ? Result::AccessDenied
                                                                : Result::IoFailed;
}

// Creates the store's folder and its missing parents, owner-only.
Result MakeFolders(const boost::filesystem::path& folder) {
  boost::filesystem::path partial;
  for (const auto& component : folder) {
    partial /= component;
    // An existing folder counts as success, which covers the parents already there and a folder
    // that another process makes at the same moment.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return FromErrno(errno);
  }
  return Result::Success;
}

Result ReadAll(int fd, std::string& bytes) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return Result::IoFailed;
  if (status.st_size > kMaxStoreBytes) return Result::BadDatabase;
  bytes.clear();
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FromErrno(errno);
    if (got == 0) return Result::Success;
    bytes.append(buffer, static_cast<size_t>(got));
    // Checked again while reading, since the file may grow after fstat gave its size.
    if (bytes.size() > static_cast<size_t>(kMaxStoreBytes)) return Result::BadDatabase;
  }
}

// Writes the store beside the file and renames it into place, owner-only.
Result Replace(const std::string& file, const std::string& bytes) {
  ReplacementFile replacement;
  if (!replacement.Open(file, 0600) || !replacement.Write(bytes.data(), bytes.size()) ||
      !replacement.Commit()) {
    return FromErrno(replacement.GetError());
  }
  return Result::Success;
}

}  // namespace

std::string StoreFilePath(Root root) {
  if (root == Root::LocalMachine) {
    const char* machine = std::getenv("FEEDWELL_MACHINE_REGISTRY");
    // A relative path is passed over. When the machine falls back to the user's file, both roots
    // share one tree, and a key written under one shows under the other.
    if (machine != nullptr && machine[0] == '/') return machine;
  }
  const std::string config = ConfigHomeFolder();
  if (config.empty()) return {};
  return (boost::filesystem::path(config) / "Dorvane" / "registry.dat").string();
}

Result LoadStore(const std::string& file, StoredKey& root) {
  // Emptied first, so a failed load leaves an empty tree and not the caller's old one.
  root = StoredKey();
  if (file.empty()) return Result::Success;
  // Never waits in the open: a FIFO in the store's place would hold it for ever (ReadAll refuses
  // anything but a regular file).
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? Result::Success : FromErrno(errno);
  }
  std::string bytes;
  const Result read = ReadAll(fd.Get(), bytes);
  if (read != Result::Success) return read;
  if (bytes.empty()) return Result::Success;
  return DecodeStore(bytes, root) ? Result::Success : Result::BadDatabase;
}

Result UpdateStore(const std::string& file, const StoreChange& change) {
  if (file.empty()) return Result::IoFailed;
  const Result folders = MakeFolders(boost::filesystem::path(file).parent_path());
  if (folders != Result::Success) return folders;

  // The lock sits on a file of its own because Replace puts a new file in the store's place: a
  // lock on the store itself would stay with the old one. It is held until the descriptor closes
  // on return, after the rename.
  const std::string lockFile = file + ".lock";
  Descriptor lock(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.Get() < 0) return FromErrno(errno);
  while (::flock(lock.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return Result::IoFailed;
  }

  // Loaded only once the lock is held; otherwise two writers could start from the same tree and
  // the later one would drop the other's change.
  StoredKey root;
  const Result loaded = LoadStore(file, root);
  if (loaded != Result::Success) return loaded;
  bool changed = false;
  const Result result = change(root, changed);
  // A change that fails or alters nothing ends here: the tree in memory is dropped and the file
  // keeps its content.
  if (result != Result::Success || !changed) return result;
  return Replace(file, EncodeStore(root));
}

}  // namespace platform::registry
