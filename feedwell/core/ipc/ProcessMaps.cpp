#include "feedwell/core/ipc/ProcessMaps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FileId {
  unsigned long major = 0;
  unsigned long minor = 0;
  unsigned long long inode = 0;
};

// A line of maps: "start-end perms offset major:minor inode [path]", the numbers but the inode
// in hexadecimal.
bool LineMaps(const char* line, const char* end, const FileId& file) {
  // The device is the fourth field.
  const char* at = line;
  for (int field = 0; field < 3; ++field) {
    at = static_cast<const char*>(std::memchr(at, ' ', static_cast<std::size_t>(end - at)));
    if (at == nullptr) return false;
    ++at;
  }
  char* next = nullptr;
  const unsigned long major = std::strtoul(at, &next, 16);
  if (next >= end || *next != ':') return false;
  const unsigned long minor = std::strtoul(next + 1, &next, 16);
  if (next >= end) return false;
  const unsigned long long inode = std::strtoull(next, nullptr, 10);
  return major == file.major && minor == file.minor && inode == file.inode;
}

// Whether the open maps file lists the file; read in blocks, a line split between two carried over.
bool MapsListFile(int maps, const FileId& file) {
  std::vector<char> buffer(64 * 1024);
  std::size_t kept = 0;
  for (;;) {
    const ssize_t length = ::read(maps, buffer.data() + kept, buffer.size() - kept);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) return false;
    const char* begin = buffer.data();
    const char* const end = buffer.data() + kept + static_cast<std::size_t>(length);
    for (;;) {
      const char* const lineEnd =
          static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
      if (lineEnd == nullptr) break;
      if (LineMaps(begin, lineEnd, file)) return true;
      begin = lineEnd + 1;
    }
    kept = static_cast<std::size_t>(end - begin);
    // No line is as long as the buffer: a path is at most 4096 bytes.
    if (kept == buffer.size()) kept = 0;
    std::memmove(buffer.data(), begin, kept);
  }
}

}  // namespace

bool AnotherProcessMaps(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return true;
  const FileId file{major(status.st_dev), minor(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
  const std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir("/proc"), ::closedir);
  if (!processes) return true;
  const std::string self = std::to_string(::getpid());
  while (const dirent* entry = ::readdir(processes.get())) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    // One that cannot be read is gone meanwhile, another user's, or one that made itself
    // undumpable.
    const int maps = ::open(("/proc/" + pid + "/maps").c_str(), O_RDONLY | O_CLOEXEC);
    if (maps < 0) continue;
    const bool listed = MapsListFile(maps, file);
    ::close(maps);
    if (listed) return true;
  }
  return false;
}
