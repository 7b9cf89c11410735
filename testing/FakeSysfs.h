#pragma once
// A sysfs tree of the shape the kernel builds for tty devices, below a temporary folder: what the
// serial port list reads, for USB adapters and modems, UARTs on their buses and virtual terminals.

#include <string>

#include <boost/filesystem/path.hpp>

#include "testing/TemporaryFolder.h"

class FakeSysfs {
 public:
  std::string Root() const { return folder_.Native(); }

  struct Usb {
    std::string Location;  // such as 1-1.2
    int Interface = 0;
    std::string Manufacturer;
    std::string Product;
    std::string Serial;
  };

  // Where a serial-core UART's hardware is found.
  enum class Bus {
    LegacyPnp,           // a PC's COM port that the firmware declares
    LegacyPnpNewKernel,  // the same, with the serial core's port and controller devices between
    LegacyPlatform,      // the 8250 driver's platform device, which probes the legacy addresses
    PciCard,             // a UART on a plug-in card
    BoardUart,           // a system-on-chip's own UART, from its device tree
  };

  // A USB serial converter port (ttyUSB: a port device below the interface).
  void AddUsbSerial(const std::string& tty, const Usb& usb);
  // A USB modem (ttyACM: the interface is the device).
  void AddUsbModem(const std::string& tty, const Usb& usb);
  // Type 0 is a UART that the kernel did not find (a placeholder for one configured later).
  void AddUart(const std::string& tty, const std::string& type, Bus bus);
  // A virtual terminal: no device behind it.
  void AddVirtual(const std::string& tty);

 private:
  boost::filesystem::path UsbInterface(const Usb& usb);
  // A device folder on its bus.
  boost::filesystem::path Device(const std::string& relative, const std::string& bus);
  // The class directory below the device, its device link, and the class/tty link to it.
  boost::filesystem::path AddClassEntry(const std::string& tty, const boost::filesystem::path& device);
  static void Link(const boost::filesystem::path& target, const boost::filesystem::path& link);

  TemporaryFolder folder_;
};
