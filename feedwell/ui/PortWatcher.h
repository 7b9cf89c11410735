#pragma once
// Notices serial ports that arrive or disappear, in place of the system's device broadcasts: the
// window calls Tick periodically, and at once when the notification descriptor becomes readable,
// and the watcher re-reads the port list. A change is reported only once two reads in a row
// agree, because a new device node becomes usable only after udev has set its permissions.
//
// The system's list is read only after a notice that its folders have changed (and once more at
// the next tick, since a device's folder in sysfs goes a moment after its node), or while a change
// waits to be confirmed: reading it resolves every tty in sysfs, far too much for every second.
// Another list source, or folders that cannot be watched, have it read at every tick.

#include <functional>
#include <memory>
#include <set>
#include <string>

class PortChangeNotifier;

class PortWatcher {
 public:
  using PortList = std::function<std::set<std::string>()>;
  using Notice = std::function<void(bool added, const std::string& port)>;

  // The list source defaults to the system's serial devices and FEEDWELL_EXTRA_PORTS.
  PortWatcher(Notice notice, PortList list = {});
  ~PortWatcher();

  void Tick();
  // Readable when a port may have arrived or gone; -1 when no notices come.
  int NotificationFd() const;

  // The device paths of the serial ports that the port list holds now.
  static std::set<std::string> SystemPorts();

 private:
  Notice notice_;
  PortList list_;
  std::unique_ptr<PortChangeNotifier> changes_;
  std::set<std::string> reported_;
  std::set<std::string> pending_;
  bool havePending_ = false;
  bool lookAgain_ = false;
};
