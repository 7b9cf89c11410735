#pragma once
// Tells that the serial ports may have changed, from the kernel's notices about folders (inotify):
// its descriptor becomes readable once an entry of a watched folder is made, removed or renamed,
// or has its owner or mode changed, as udev does to a device node it has just set up.
//
// A watched folder that is removed or renamed away (an extra port's folder) ends its watch; that
// counts as a change, and each Take looks for the folder again, watches it once it is back and
// counts that as a change too, since its entries may have come with it.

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

  // False when a folder could not be watched at the start: then a change there would go untold.
  bool WatchesAll() const { return watchesAll_; }
  int Fd() const { return fd_; }
  // Takes the notices that have come; true when one was about an entry that counts (or some were
  // lost), when a folder's watch ended, or when a folder that was gone is watched again.
  bool Take();

 private:
  struct Folder {
    std::string path;
    // The names that count; all of them when empty.
    std::set<std::string> names;
  };

  bool Watch(const Folder& folder);
  // Watches again the folders that are back; true when one is.
  bool WatchReturned();

  int fd_ = -1;
  bool watchesAll_ = false;
  // By watch descriptor.
  std::map<int, Folder> watched_;
  // Folders whose watch ended, until they are back.
  std::map<std::string, std::set<std::string>> gone_;
};
