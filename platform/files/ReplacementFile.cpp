#include "platform/files/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include <boost/filesystem/path.hpp>

namespace platform {
namespace {

constexpr int kNameAttempts = 100;

// Six random letters and digits: together with O_EXCL a name no other writer is using.
std::string RandomSuffix() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kAlphabet[pick(generator)];
  return suffix;
}

void SyncFolderOf(const std::string& file) {
  std::string folder = boost::filesystem::path(file).parent_path().string();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Open(const std::string& target, mode_t newFileMode) {
  Discard();
  target_ = target;
  error_ = 0;
  struct stat existing {};
  const bool replacing = ::stat(target.c_str(), &existing) == 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary_ = target + "." + RandomSuffix();
    // The kernel applies the umask to a mode given here.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
    if (fd_ >= 0) break;
    if (errno != EEXIST) return Fail(errno);
  }
  if (fd_ < 0) return Fail(EEXIST);
  if (replacing && ::fchmod(fd_, existing.st_mode & 07777) != 0) return Fail(errno);
  return true;
}

bool ReplacementFile::Write(const void* data, size_t size) {
  if (fd_ < 0) return Fail(EBADF);
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Fail(written < 0 ? errno : EIO);
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool ReplacementFile::Commit() {
  if (fd_ < 0) return Fail(EBADF);
  if (::fsync(fd_) != 0) return Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail(errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return Fail(errno);
  temporary_.clear();
  // Make the rename itself durable.
  SyncFolderOf(target_);
  return true;
}

void ReplacementFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

bool ReplacementFile::Fail(int error) {
  error_ = error;
  Discard();
  return false;
}

}  // namespace platform
