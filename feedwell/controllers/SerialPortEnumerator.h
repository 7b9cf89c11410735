#pragma once
// The computer's serial ports, from the kernel's tty class in sysfs: USB serial adapters, modems
// (ACM) and UARTs that the kernel found on a bus that lists only what is there (a card, a board's
// own UART), then the ports that FEEDWELL_EXTRA_PORTS names (colon-separated device paths, such as
// pseudo-terminals that stand in for a machine). The PC's built-in COM ports (/dev/ttyS0 to 3 on
// most) are left out: they are there whether or not anything is plugged in, so a new user's
// Feedwell would take one for the machine; FEEDWELL_EXTRA_PORTS names one that a machine is on.
//
// The display name is what a person recognises: a USB port's manufacturer and product with its
// serial number, or its USB location when it has none, so two identical adapters stay apart and a
// port keeps its name when it enumerates under another device node. The number is the index in
// the device node's name (7 for /dev/ttyUSB7); the connect name is the device path.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "feedwell/controllers/IDeviceEnumerator.h"

class SerialPortEnumerator : public IDeviceEnumerator {
 public:
  struct PortEntry {
    std::int32_t PortNumber = -1;
    std::string Description;
    std::string PortName;
  };

  SerialPortEnumerator();
  // Reads the tty class below another sysfs root (a fake tree in tests).
  explicit SerialPortEnumerator(std::string sysfsRoot);

  void Refresh(std::vector<std::string>& names) override;
  int FindDevice(const std::string& name, int number) override;
  bool GetDevice(int index, std::string& name, int& number) override;
  std::string GetDeviceName(int index) override;

  // The connect names of the ports there are now, read without logging and without touching the
  // list, for watching it for ports that arrive or go.
  std::set<std::string> PresentPortNames() const;
  // Where the entries of ports come and go: each folder with the names of the ports in it, or no
  // names for /dev, where the kernel makes the hardware ports' device nodes (any entry may be one).
  static std::map<std::string, std::set<std::string>> PortEntries();

 private:
  // The paths that FEEDWELL_EXTRA_PORTS names, in its order, without empty ones.
  static std::vector<std::string> ExtraPortPaths();
  // The hardware ports below the sysfs root, then the extra ports; logs each hardware port found
  // when asked to.
  std::vector<PortEntry> FindPorts(bool logFound) const;
  static void AddExtraPorts(std::vector<PortEntry>& ports);
  bool InRange(int index) const;

  std::string sysfsRoot_;
  std::vector<PortEntry> ports_;
};
