#include "feedwell/core/ipc/ObjectOpeners.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

// A process's folder in /proc, or a thread's, by the name of its entry.
bool IsNumber(const char* name) {
  if (*name == '\0') return false;
  for (const char* at = name; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9') return false;
  }
  return true;
}

// This process's own descriptor and mapping of the file, which are not counted.
struct Own {
  bool self = false;
  int descriptor = -1;
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
};

// The process's descriptors that refer to the file; false when /proc does not show them (a process
// that ended meanwhile shows none).
bool DescriptorsOf(const std::string& folder, const struct stat& file, const Own& own, int& count) {
  const Directory descriptors(::opendir((folder + "/fd").c_str()));
  if (!descriptors) return errno == ENOENT;
  for (const dirent* entry = ::readdir(descriptors.get()); entry != nullptr; entry = ::readdir(descriptors.get())) {
    if (!IsNumber(entry->d_name)) continue;
    if (own.self && std::atoi(entry->d_name) == own.descriptor) continue;
    struct stat status {};
    if (::fstatat(::dirfd(descriptors.get()), entry->d_name, &status, 0) == 0 && status.st_dev == file.st_dev &&
        status.st_ino == file.st_ino) {
      ++count;
    }
  }
  return true;
}

// Whether the process maps the file (outside this process's own mapping); false when /proc does
// not show it.
bool MapsOf(const std::string& folder, const struct stat& file, const Own& own, bool& mapped) {
  std::FILE* const maps = std::fopen((folder + "/maps").c_str(), "re");
  if (maps == nullptr) return errno == ENOENT;
  char* line = nullptr;
  std::size_t room = 0;
  while (!mapped && ::getline(&line, &room, maps) >= 0) {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    unsigned deviceMajor = 0;
    unsigned deviceMinor = 0;
    unsigned long inode = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %*s %x:%x %lu", &begin, &end, &deviceMajor, &deviceMinor,
                    &inode) != 5) {
      continue;
    }
    if (inode != file.st_ino || deviceMajor != major(file.st_dev) || deviceMinor != minor(file.st_dev)) continue;
    mapped = !own.self || begin < own.begin || end > own.end;
  }
  std::free(line);
  std::fclose(maps);
  return true;
}

// The first thread of the process that is stopped, traced or in an uninterruptible wait, as
// "<pid> (state T)"; empty when none is.
std::string HeldUpThreadOf(const std::string& folder, const char* pid) {
  const Directory threads(::opendir((folder + "/task").c_str()));
  if (!threads) return {};
  for (const dirent* entry = ::readdir(threads.get()); entry != nullptr; entry = ::readdir(threads.get())) {
    if (!IsNumber(entry->d_name)) continue;
    std::ifstream stat(folder + "/task/" + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The state follows the command's name, which may hold any character, and its parenthesis.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) continue;
    const char state = line[close + 2];
    if (state == 'T' || state == 't' || state == 'D') return std::string(pid) + " (state " + state + ")";
  }
  return {};
}

}  // namespace

OpenersSeen SeeOpeners(int descriptor, const void* mappedAt, std::size_t mappedSize) {
  OpenersSeen seen;
  struct stat file {};
  if (::fstat(descriptor, &file) != 0) return seen;
  const std::string self = std::to_string(::getpid());
  const Directory processes(::opendir("/proc"));
  if (!processes) return seen;
  for (const dirent* entry = ::readdir(processes.get()); entry != nullptr; entry = ::readdir(processes.get())) {
    if (!IsNumber(entry->d_name)) continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    Own own;
    if (self == entry->d_name) {
      own.self = true;
      own.descriptor = descriptor;
      // /proc shows the mapping in whole pages.
      const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
      own.begin = reinterpret_cast<std::uintptr_t>(mappedAt) / page * page;
      own.end = (reinterpret_cast<std::uintptr_t>(mappedAt) + mappedSize + page - 1) / page * page;
    }
    int descriptors = 0;
    bool mapped = false;
    if (!DescriptorsOf(folder, file, own, descriptors) || !MapsOf(folder, file, own, mapped)) continue;
    if (descriptors == 0 && !mapped) continue;
    seen.opens += descriptors > 0 ? descriptors : 1;
    // This process's own threads let go of every word within a copy (WordHolds tells).
    if (!own.self && seen.heldUp.empty()) seen.heldUp = HeldUpThreadOf(folder, entry->d_name);
  }
  return seen;
}
