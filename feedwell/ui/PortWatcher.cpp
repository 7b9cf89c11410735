#include "feedwell/ui/PortWatcher.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;

PortWatcher::PortWatcher(Notice notice, PortList list) : notice_(std::move(notice)), list_(std::move(list)) {
  if (!list_) list_ = &PortWatcher::SystemPorts;
  reported_ = list_();
}

void PortWatcher::Tick() {
  std::set<std::string> now = list_();
  if (now == reported_) {
    havePending_ = false;
    return;
  }
  if (!havePending_ || now != pending_) {
    pending_ = std::move(now);
    havePending_ = true;
    return;
  }
  // Stable for two reads: report the differences, removals first.
  const std::set<std::string> before = std::move(reported_);
  reported_ = pending_;
  havePending_ = false;
  for (const std::string& port : before)
    if (!reported_.count(port)) notice_(false, port);
  for (const std::string& port : reported_)
    if (!before.count(port)) notice_(true, port);
}

std::set<std::string> PortWatcher::SystemPorts() {
  std::set<std::string> ports;
  boost::system::error_code error;
  // A tty with a device link is a real serial port (USB adapters, on-board UARTs).
  for (fs::directory_iterator it("/sys/class/tty", error), end; !error && it != end; it.increment(error)) {
    if (fs::exists(it->path() / "device", error)) ports.insert("/dev/" + it->path().filename().string());
  }
  if (const char* extra = std::getenv("FEEDWELL_EXTRA_PORTS")) {
    const std::string list = extra;
    size_t begin = 0;
    while (begin <= list.size()) {
      const size_t end = std::min(list.find(':', begin), list.size());
      const std::string path = list.substr(begin, end - begin);
      if (!path.empty() && fs::exists(path, error)) ports.insert(path);
      begin = end + 1;
    }
  }
  return ports;
}
