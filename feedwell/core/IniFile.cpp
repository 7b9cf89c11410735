#include "feedwell/core/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <boost/property_tree/ini_parser.hpp>

#include "feedwell/core/logging/Logging.h"
#include "support/text/NumberText.h"

namespace pt = boost::property_tree;

namespace {

void SetAside(const FilePath& file) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const FilePath aside = file + (std::string(".unreadable-") + stamp);
  const bool moved = file.Rename(aside);
  if (auto log = GetLogger("App").lock()) {
    if (moved) {
      log->warn("Settings file {} could not be read; it was kept as {}", file.ToUtf8(), aside.ToUtf8());
    } else {
      log->warn("Settings file {} could not be read", file.ToUtf8());
    }
  }
}

bool WriteAll(int descriptor, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += static_cast<std::size_t>(count);
  }
  return true;
}

// An errno value as the system words it.
std::string SystemReason(int error) { return std::system_category().message(error); }

}  // namespace

bool ReadIniFile(const FilePath& file, pt::ptree& tree) {
  std::ifstream stream(file.ToUtf8(), std::ios::binary);
  if (!stream) return false;
  try {
    pt::ptree read;
    pt::ini_parser::read_ini(stream, read);
    tree.swap(read);
    return true;
  } catch (const pt::ptree_error&) {
    stream.close();
    SetAside(file);
    return false;
  }
}

bool WriteIniFile(const FilePath& file, const pt::ptree& tree, std::string& reason) {
  std::ostringstream text;
  try {
    pt::ini_parser::write_ini(text, tree);
  } catch (const pt::ptree_error& error) {
    reason = error.what();
    return false;
  }
  std::error_code folderError;
  std::filesystem::create_directories(file.GetParent().ToUtf8(), folderError);
  if (folderError) {
    reason = folderError.message();
    return false;
  }
  static std::atomic<unsigned> counter{0};
  const std::string temporary =
      file.ToUtf8() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    reason = SystemReason(errno);
    return false;
  }
  const bool written = WriteAll(descriptor, text.str()) && ::fsync(descriptor) == 0;
  const int writeError = errno;
  const bool closed = ::close(descriptor) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), file.ToUtf8().c_str()) != 0) {
    // Past a failed write, errno is the close's; otherwise it tells what failed last.
    reason = SystemReason(written ? errno : writeError);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool GetIniBool(const pt::ptree& tree, const char* key, bool fallback) {
  const auto value = tree.get_optional<std::string>(key);
  if (!value) return fallback;
  if (*value == "true" || *value == "1") return true;
  if (*value == "false" || *value == "0") return false;
  return fallback;
}

int GetIniInt(const pt::ptree& tree, const char* key, int fallback) {
  const auto value = tree.get_optional<std::string>(key);
  int number = fallback;
  if (value) ParseNumber(*value, number);
  return number;
}

double GetIniDouble(const pt::ptree& tree, const char* key, double fallback) {
  const auto value = tree.get_optional<std::string>(key);
  double number = fallback;
  if (value) ParseNumber(*value, number);
  return number;
}

std::string GetIniText(const pt::ptree& tree, const char* key, const std::string& fallback) {
  return tree.get<std::string>(key, fallback);
}

void PutIniBool(pt::ptree& tree, const char* key, bool value) { tree.put(key, std::string(value ? "true" : "false")); }

void PutIniInt(pt::ptree& tree, const char* key, int value) { tree.put(key, std::to_string(value)); }

void PutIniDouble(pt::ptree& tree, const char* key, double value) { tree.put(key, FormatSignificant(value, 17)); }

void PutIniText(pt::ptree& tree, const char* key, const std::string& value) { tree.put(key, value); }
