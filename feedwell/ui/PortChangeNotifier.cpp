#include "feedwell/ui/PortChangeNotifier.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MOVE_SELF;

}  // namespace

PortChangeNotifier::PortChangeNotifier(const std::map<std::string, std::set<std::string>>& entries)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) return;
  watchesAll_ = true;
  for (const auto& [path, names] : entries) watchesAll_ = Watch(Folder{path, names}) && watchesAll_;
}

PortChangeNotifier::~PortChangeNotifier() {
  if (fd_ >= 0) ::close(fd_);
}

bool PortChangeNotifier::Watch(const Folder& folder) {
  const int watch = ::inotify_add_watch(fd_, folder.path.c_str(), kWatchedEvents);
  if (watch < 0) return false;
  watched_[watch] = folder;
  return true;
}

bool PortChangeNotifier::WatchReturned() {
  bool returned = false;
  for (auto folder = gone_.begin(); folder != gone_.end();) {
    if (Watch(Folder{folder->first, folder->second})) {
      returned = true;
      folder = gone_.erase(folder);
    } else {
      ++folder;
    }
  }
  return returned;
}

bool PortChangeNotifier::Take() {
  if (fd_ < 0) return false;
  bool counts = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        counts = true;
        continue;
      }
      const auto watched = watched_.find(event.wd);
      if (watched == watched_.end()) continue;
      if (event.mask & IN_MOVE_SELF) {
        // The watch would follow the folder to its new name: it ends, and IN_IGNORED follows.
        ::inotify_rm_watch(fd_, event.wd);
        continue;
      }
      if (event.mask & IN_IGNORED) {
        // The folder was removed or renamed away: what it held is gone with it.
        gone_.emplace(watched->second.path, std::move(watched->second.names));
        watched_.erase(watched);
        counts = true;
        continue;
      }
      const std::set<std::string>& names = watched->second.names;
      counts = counts || names.empty() || (event.len > 0 && names.count(name));
    }
  }
  // A folder made again since may already hold its entries.
  return WatchReturned() || counts;
}
