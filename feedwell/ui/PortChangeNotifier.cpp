#include "feedwell/ui/PortChangeNotifier.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

PortChangeNotifier::PortChangeNotifier(const std::map<std::string, std::set<std::string>>& entries)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) return;
  watchesAll_ = true;
  for (const auto& [folder, names] : entries) {
    const int watch =
        ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB);
    if (watch < 0) {
      watchesAll_ = false;
      continue;
    }
    names_[watch] = names;
  }
}

PortChangeNotifier::~PortChangeNotifier() {
  if (fd_ >= 0) ::close(fd_);
}

bool PortChangeNotifier::Take() {
  if (fd_ < 0) return false;
  bool counts = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return counts;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        counts = true;
        continue;
      }
      const auto watched = names_.find(event.wd);
      if (watched == names_.end()) continue;
      counts = counts || watched->second.empty() || (event.len > 0 && watched->second.count(name));
    }
  }
}
