#pragma once
// Notices serial ports that arrive or disappear, in place of the system's device broadcasts: the
// window calls Tick periodically and the watcher re-reads the port list. A change is reported only
// once two reads in a row agree, because a new device node becomes usable only after udev has set
// its permissions.

#include <functional>
#include <set>
#include <string>

class PortWatcher {
 public:
  using PortList = std::function<std::set<std::string>()>;
  using Notice = std::function<void(bool added, const std::string& port)>;

  // The list source defaults to the system's serial devices and FEEDWELL_EXTRA_PORTS.
  PortWatcher(Notice notice, PortList list = {});

  void Tick();

  // The device paths of the serial ports that the port list holds now.
  static std::set<std::string> SystemPorts();

 private:
  Notice notice_;
  PortList list_;
  std::set<std::string> reported_;
  std::set<std::string> pending_;
  bool havePending_ = false;
};
