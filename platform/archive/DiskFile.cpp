/*
 * Puts an archive's bytes on disk, either reading an existing file or writing a replacement that
 * Commit completes. An archive over it must be closed before Commit, since its last bytes may
 * still be in its buffer. System errors leave as FileException with the path and error number.
 */
#include "platform/archive/DiskFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/archive/FileException.h"
#include "support/text/TextConversions.h"

namespace platform {
namespace {

// A new file is readable by all and writable by its owner, as the umask allows.
constexpr mode_t kNewFileMode = 0666;

}  // namespace

DiskFile::DiskFile(const std::string& path, Mode mode) : path_(path), mode_(mode) {
  if (mode == Mode::Replace) {
    if (!replacement_.Open(path, kNewFileMode)) Fail(replacement_.GetError());
    return;
  }
  readFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (readFd_ < 0) Fail(errno);
  struct stat status {};
  if (::fstat(readFd_, &status) != 0 || S_ISDIR(status.st_mode)) {
    // A directory passes fstat without setting errno, so it gets its own code. The error is saved
    // before close, which may change errno.
    const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(readFd_);
    readFd_ = -1;
    Fail(error);
  }
}

DiskFile::~DiskFile() {
  if (readFd_ >= 0) ::close(readFd_);
}

size_t DiskFile::Read(void* data, size_t count) {
  if (readFd_ < 0) Fail(EBADF);
  auto* out = static_cast<char*>(data);
  size_t done = 0;
  // One read may return fewer bytes than asked or be interrupted by a signal, so it repeats until
  // count is reached or the file ends.
  while (done < count) {
    const ssize_t got = ::read(readFd_, out + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(errno);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

void DiskFile::Write(const void* data, size_t count) {
  if (!replacement_.Write(data, count)) Fail(replacement_.GetError());
}

std::wstring DiskFile::GetFileName() const { return Utf8ToWide(path_); }

void DiskFile::Commit() {
  if (mode_ == Mode::Read) return;
  if (!replacement_.Commit()) Fail(replacement_.GetError());
}

void DiskFile::Fail(int error) const { throw FileException(GetFileName(), error); }

}  // namespace platform
