#include "feedwell/ui/PortChangeNotifier.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MOVE_SELF;
// While all its named entries are there, only the folder's own going counts: IN_ATTRIB would come
// for every entry too.
constexpr std::uint32_t kFolderSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;
// A named entry's own: its mode or owner changed, it was removed or renamed away. A link is
// watched itself, as its folder's notices tell of it, not of what it leads to.
constexpr std::uint32_t kEntryEvents = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;

}  // namespace

PortChangeNotifier::PortChangeNotifier(const std::map<std::string, std::set<std::string>>& entries)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) return;
  watchesAll_ = true;
  for (const auto& [path, names] : entries) {
    folders_[path].names = names;
    watchesAll_ = Watch(path) && watchesAll_;
  }
}

PortChangeNotifier::~PortChangeNotifier() {
  if (fd_ >= 0) ::close(fd_);
}

bool PortChangeNotifier::Watch(const std::string& path) {
  Folder& folder = folders_[path];
  // All of the folder's notices first: an entry made while its neighbours are being watched is
  // not missed.
  if (!WatchFolder(path, folder, kFolderEvents)) {
    Unwatch(folder);
    gone_.insert(path);
    return false;
  }
  if (folder.names.empty()) return true;
  for (const std::string& name : folder.names) {
    if (folder.entries.count(name)) continue;
    const int watch = ::inotify_add_watch(fd_, (path + "/" + name).c_str(), kEntryEvents);
    if (watch < 0) continue;
    folder.entries[name] = watch;
    watched_[watch] = Watched{path, name};
  }
  if (folder.entries.size() == folder.names.size()) WatchFolder(path, folder, kFolderSelfEvents);
  return true;
}

bool PortChangeNotifier::WatchFolder(const std::string& path, Folder& folder, std::uint32_t events) {
  // A folder watched already keeps its watch, with these events in place of those before.
  const int watch = ::inotify_add_watch(fd_, path.c_str(), events);
  if (watch < 0) return false;
  if (folder.watch >= 0 && folder.watch != watch) {
    // Another folder under the name: the one before is no longer watched.
    watched_.erase(folder.watch);
    ::inotify_rm_watch(fd_, folder.watch);
  }
  folder.watch = watch;
  watched_[watch] = Watched{path, {}};
  return true;
}

void PortChangeNotifier::Unwatch(Folder& folder) {
  if (folder.watch >= 0) {
    watched_.erase(folder.watch);
    ::inotify_rm_watch(fd_, folder.watch);
    folder.watch = -1;
  }
  for (const auto& [name, watch] : folder.entries) {
    watched_.erase(watch);
    ::inotify_rm_watch(fd_, watch);
  }
  folder.entries.clear();
}

bool PortChangeNotifier::WatchReturned() {
  bool returned = false;
  for (auto path = gone_.begin(); path != gone_.end();) {
    const std::string folder = *path;
    path = gone_.erase(path);
    returned = Watch(folder) || returned;
  }
  return returned;
}

bool PortChangeNotifier::Take() {
  if (fd_ < 0) return false;
  // The folders whose watching is to be settled again once the notices are read.
  std::set<std::string> unsettled;
  const bool counts = ReadNotices(unsettled);
  for (const std::string& folder : unsettled) Watch(folder);
  // A folder made again since may already hold its entries.
  return WatchReturned() || counts;
}

bool PortChangeNotifier::ReadNotices(std::set<std::string>& unsettled) {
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
      const Watched what = watched->second;
      Folder& folder = folders_[what.folder];
      if (!what.entry.empty()) {
        // A named entry changed or went: while it is away, its folder is watched for its return.
        counts = true;
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          watched_.erase(watched);
          if (!(event.mask & IN_IGNORED)) ::inotify_rm_watch(fd_, event.wd);
          folder.entries.erase(what.entry);
          unsettled.insert(what.folder);
        }
        continue;
      }
      if (event.mask & IN_MOVE_SELF) {
        // The watch would follow the folder to its new name: it ends, and IN_IGNORED follows.
        ::inotify_rm_watch(fd_, event.wd);
        continue;
      }
      if (event.mask & IN_IGNORED) {
        // The folder was removed or renamed away: what it held is gone with it.
        watched_.erase(watched);
        folder.watch = -1;
        Unwatch(folder);
        gone_.insert(what.folder);
        unsettled.erase(what.folder);
        counts = true;
        continue;
      }
      const bool named = folder.names.empty() || (event.len > 0 && folder.names.count(name));
      counts = counts || named;
      if (named && !folder.names.empty()) unsettled.insert(what.folder);
    }
  }
  return counts;
}
