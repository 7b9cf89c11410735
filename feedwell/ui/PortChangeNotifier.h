#pragma once
// Tells that the serial ports may have changed, from the kernel's notices about folders (inotify):
// its descriptor becomes readable once an entry of a watched folder is made, removed or renamed,
// or has its owner or mode changed, as udev does to a device node it has just set up.

#include <map>
#include <set>
#include <string>

class PortChangeNotifier {
 public:
  // Each folder with the names that count in it; every entry counts in a folder without names.
  explicit PortChangeNotifier(const std::map<std::string, std::set<std::string>>& entries);
  ~PortChangeNotifier();

  PortChangeNotifier(const PortChangeNotifier&) = delete;
  PortChangeNotifier& operator=(const PortChangeNotifier&) = delete;

  // False when a folder could not be watched: then a change there would go untold.
  bool WatchesAll() const { return watchesAll_; }
  int Fd() const { return fd_; }
  // Takes the notices that have come; true when one was about an entry that counts (or some were
  // lost).
  bool Take();

 private:
  int fd_ = -1;
  bool watchesAll_ = false;
  // The names that count, by watch descriptor.
  std::map<int, std::set<std::string>> names_;
};
