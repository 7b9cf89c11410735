#pragma once
// Tells that the serial ports may have changed, from the kernel's notices about folders and files
// (inotify): its descriptor becomes readable once an entry of a watched folder is made, removed or
// renamed, or has its owner or mode changed, as udev does to a device node it has just set up.
//
// A folder with named entries (an extra port's, such as /dev/pts, where other programs' terminals
// come and go all the time) is watched whole only while one of them is missing; while they are all
// there, they are watched, and of the folder only its own going, so that nothing else in it wakes
// the window.
//
// A watched folder that is removed or renamed away (an extra port's folder) ends its watch; that
// counts as a change, and each Take looks for the folder again, watches it once it is back and
// counts that as a change too, since its entries may have come with it.

#include <cstdint>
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
    // The names that count; all of them when empty.
    std::set<std::string> names;
    // The folder's own watch (-1: none), and the watches of those named entries that are there.
    int watch = -1;
    std::map<std::string, int> entries;
  };
  // What a watch descriptor watches: a folder, or one of its named entries.
  struct Watched {
    std::string folder;
    std::string entry;  // empty: the folder itself
  };

  // Watches the folder, or its named entries and its own going while they are all there; false
  // when the folder is gone (it is then looked for at each Take).
  bool Watch(const std::string& path);
  bool WatchFolder(const std::string& path, Folder& folder, std::uint32_t events);
  void Unwatch(Folder& folder);
  // Reads the notices queued now; true when one counts. The folders whose watching is to be
  // settled again are added to unsettled.
  bool ReadNotices(std::set<std::string>& unsettled);
  // Watches again the folders that are back; true when one is.
  bool WatchReturned();

  int fd_ = -1;
  bool watchesAll_ = false;
  std::map<std::string, Folder> folders_;
  std::map<int, Watched> watched_;
  // Folders whose watch ended, until they are back.
  std::set<std::string> gone_;
};
