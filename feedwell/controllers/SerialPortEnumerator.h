#pragma once
// The computer's serial ports, from the kernel's tty class in sysfs: USB serial adapters, modems
// (ACM) and UARTs that have hardware behind them, then the ports that FEEDWELL_EXTRA_PORTS names
// (colon-separated device paths, such as pseudo-terminals that stand in for a machine).
//
// The display name is what a person recognises: a USB port's manufacturer and product with its
// serial number, or its USB location when it has none, so two identical adapters stay apart and a
// port keeps its name when it enumerates under another device node. The number is the index in
// the device node's name (7 for /dev/ttyUSB7); the connect name is the device path.

#include <cstdint>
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

 private:
  void EnumeratePorts();
  void AddExtraPorts();
  bool InRange(int index) const;

  std::string sysfsRoot_;
  std::vector<PortEntry> ports_;
};
