#include "platform/files/UnnamedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// Makes the folder and its missing parents, each of the user's alone; false with errno set.
bool MakeFolders(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
  if (errno != ENOENT) return false;
  const auto slash = folder.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return false;
  if (!MakeFolders(folder.substr(0, slash))) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

int OpenUnnamedFile(const std::string& folder) {
  if (folder.empty()) {
    errno = ENOENT;
    return -1;
  }
  if (!MakeFolders(folder)) return -1;
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  std::string pattern = folder + "/.unnamed-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) return -1;
  ::unlink(name.data());
  return named;
}

int OpenUnnamedMemoryFile() { return ::memfd_create("job copy", MFD_CLOEXEC); }

}  // namespace platform
