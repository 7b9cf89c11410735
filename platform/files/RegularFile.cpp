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

std::string TooLargeReason(unsigned long long size, std::size_t limit) {
  return "it is larger than " + ByteSizeText(limit) + " (" + std::to_string(size) + " bytes)";
}

// Closes the descriptor when the read ends, however it ends.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

}  // namespace

FileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& text, std::string& reason) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return Refused(errno, reason);
  if (!S_ISREG(status.st_mode)) {
    reason = S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file";
    return FileRead::Unreadable;
  }
  if (static_cast<unsigned long long>(status.st_size) > limit) {
    reason = TooLargeReason(static_cast<unsigned long long>(status.st_size), limit);
    return FileRead::TooLarge;
  }
  // Without blocking, and checked again once open, in case the path was replaced meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Refused(errno, reason);
  const Descriptor file{fd};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    reason = "it is not a regular file";
    return FileRead::Unreadable;
  }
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

std::string ByteSizeText(unsigned long long bytes) {
  for (const auto& [shift, unit] : {std::pair{30, " GiB"}, std::pair{20, " MiB"}, std::pair{10, " KiB"}}) {
    const unsigned long long size = 1ULL << shift;
    if (bytes >= size && bytes % size == 0) return std::to_string(bytes / size) + unit;
  }
  return std::to_string(bytes) + " bytes";
}

}  // namespace platform
