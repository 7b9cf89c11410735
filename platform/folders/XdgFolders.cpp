#include "platform/folders/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/files/RegularFile.h"

namespace platform {
namespace {

std::string AbsoluteEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return (value && value[0] == '/') ? std::string(value) : std::string();
}

std::string BelowHome(const char* relative) {
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/" + relative;
}

// The most of user-dirs.dirs that is read; the file holds a few hundred bytes.
constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

// Reads one assignment of user-dirs.dirs: NAME="$HOME/path" or NAME="/absolute/path". Only a
// regular file is read: a FIFO in its place would hold the caller for ever.
std::string UserDirectory(const std::string& name) {
  const std::string config = ConfigHomeFolder();
  if (config.empty()) return {};
  std::string text;
  std::string whyNot;
  if (ReadRegularFile(config + "/user-dirs.dirs", kMaxUserDirsBytes, text, whyNot) != FileRead::Read) return {};
  std::istringstream file(text);
  std::string line;
  const std::string prefix = name + "=\"";
  while (std::getline(file, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0 || line.back() != '"') continue;
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (value.compare(0, 5, "$HOME") == 0) {
      const std::string home = HomeFolder();
      if (home.empty()) return {};
      value = home + value.substr(5);
    }
    // A value equal to the home folder means "disabled" for this directory.
    if (value.empty() || value[0] != '/' || value == HomeFolder() || value == HomeFolder() + "/") {
      return {};
    }
    return value;
  }
  return {};
}

}  // namespace

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result ||
      !result->pw_dir) {
    return {};
  }
  return result->pw_dir;
}

std::string DataHomeFolder() {
  const std::string folder = AbsoluteEnvironment("XDG_DATA_HOME");
  return folder.empty() ? BelowHome(".local/share") : folder;
}

std::string ConfigHomeFolder() {
  const std::string folder = AbsoluteEnvironment("XDG_CONFIG_HOME");
  return folder.empty() ? BelowHome(".config") : folder;
}

std::string CacheHomeFolder() {
  const std::string folder = AbsoluteEnvironment("XDG_CACHE_HOME");
  return folder.empty() ? BelowHome(".cache") : folder;
}

std::string DocumentsFolder() {
  const std::string folder = UserDirectory("XDG_DOCUMENTS_DIR");
  return folder.empty() ? BelowHome("Documents") : folder;
}

std::string ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform
