#include "platform/files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace platform {
namespace {

// The system's refusal, in its own words.
FileRead Refused(int error, std::string& reason) {
  reason = std::system_category().message(error);
  return error == ENOENT ? FileRead::Missing : FileRead::Unreadable;
}

// Closes the descriptor when the read ends, however it ends.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

}  // namespace

std::string TooLargeReason(unsigned long long size, unsigned long long limit) {
  return "it is larger than " + ByteSizeText(limit) + " (" + std::to_string(size) + " bytes)";
}

int OpenRegularFile(const std::string& path, unsigned long long limit, struct stat& opened, FileRead& outcome,
                    std::string& reason) {
  const auto refuse = [&](FileRead why, std::string text) {
    outcome = why;
    reason = std::move(text);
    return -1;
  };
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    outcome = Refused(errno, reason);
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    return refuse(FileRead::Unreadable, S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file");
  }
  if (static_cast<unsigned long long>(status.st_size) > limit) {
    return refuse(FileRead::TooLarge, TooLargeReason(static_cast<unsigned long long>(status.st_size), limit));
  }
  // Without blocking, and checked again once open, in case the path was replaced meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    outcome = Refused(errno, reason);
    return -1;
  }
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return refuse(FileRead::Unreadable, "it is not a regular file");
  }
  if (static_cast<unsigned long long>(opened.st_size) > limit) {
    ::close(fd);
    return refuse(FileRead::TooLarge, TooLargeReason(static_cast<unsigned long long>(opened.st_size), limit));
  }
  return fd;
}

FileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& text, std::string& reason) {
  struct stat status {};
  FileRead outcome = FileRead::Read;
  const int fd = OpenRegularFile(path, limit, status, outcome, reason);
  if (fd < 0) return outcome;
  const Descriptor file{fd};
  // The file may have grown since it was looked at: no more than the limit is read.
  text.clear();
  text.reserve(std::min(static_cast<std::size_t>(status.st_size), limit));
  char block[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd, block, sizeof block);
    if (count == 0) return FileRead::Read;
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Refused(errno, reason);
    if (static_cast<std::size_t>(count) > limit - text.size()) {
      reason = "it grew larger than " + ByteSizeText(limit) + " while it was read";
      return FileRead::TooLarge;
    }
    text.append(block, static_cast<std::size_t>(count));
  }
}

int OpenOnlyRegularFile(const char* path, int flags, mode_t mode, OpenRefusal& refusal) noexcept {
  refusal = OpenRefusal::System;
  // Looked at before it is opened: opening a device may act on it. A folder is left to the open,
  // which refuses it without waiting.
  struct stat status {};
  if (::lstat(path, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    refusal = S_ISLNK(status.st_mode) ? OpenRefusal::Link : OpenRefusal::Special;
    return -1;
  }
  // Without waiting and without following a link, in case the path was replaced meanwhile, and
  // checked again once open.
  const int fd = ::open(path, flags | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP && ::lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) refusal = OpenRefusal::Link;
    if (error == ENXIO) refusal = OpenRefusal::Special;  // a FIFO without a reader
    errno = error;
    return -1;
  }
  struct stat opened {};
  const bool looked = ::fstat(fd, &opened) == 0;
  if (!looked || !S_ISREG(opened.st_mode)) {
    const int error = errno;
    ::close(fd);
    // Replaced meanwhile, by a FIFO that has a reader, say.
    if (looked) refusal = OpenRefusal::Special;
    errno = error;
    return -1;
  }
  // A regular file takes no notice of O_NONBLOCK; cleared all the same, so that the descriptor is
  // as any other.
  const int statusFlags = ::fcntl(fd, F_GETFL);
  if (statusFlags >= 0) ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
  return fd;
}

std::string ByteSizeText(unsigned long long bytes) {
  for (const auto& [shift, unit] : {std::pair{30, " GiB"}, std::pair{20, " MiB"}, std::pair{10, " KiB"}}) {
    const unsigned long long size = 1ULL << shift;
    if (bytes >= size && bytes % size == 0) return std::to_string(bytes / size) + unit;
  }
  return std::to_string(bytes) + " bytes";
}

}  // namespace platform
