/*
 * Builds directories, attribute files and symbolic links below a temporary folder, so that code
 * reading class/tty finds ports laid out as in sysfs. A hardware port gets its device folder
 * first, then a class entry that links back to it, then a driver link; a virtual terminal gets
 * only the entry. Link leaves an existing link alone, which lets several ports share one device.
 */
#include "testing/FakeSysfs.h"

#include <boost/filesystem/operations.hpp>

namespace bfs = boost::filesystem;

void FakeSysfs::AddUsbSerial(const std::string& tty, const Usb& usb) {
  const bfs::path port = UsbInterface(usb) / tty;
  AddClassEntry(tty, port);
  // The driver link belongs to the port folder here; a modem has it on the interface itself.
  Link(folder_.Path() / "bus/usb-serial/drivers/ftdi_sio", port / "driver");
}

void FakeSysfs::AddUsbModem(const std::string& tty, const Usb& usb) {
  const bfs::path interface = UsbInterface(usb);
  AddClassEntry(tty, interface);
  Link(folder_.Path() / "bus/usb/drivers/cdc_acm", interface / "driver");
}

void FakeSysfs::AddUart(const std::string& tty, const std::string& type, Bus bus) {
  // Everything from the first digit on, so ttyS0 gives 0; a name without a digit makes substr
  // throw.
  const std::string index = tty.substr(tty.find_first_of("0123456789"));
  const std::string pnp = "devices/pnp0/00:0" + index;
  bfs::path device;
  switch (bus) {
    case Bus::LegacyPnp:
      device = Device(pnp, "pnp");
      break;
    case Bus::LegacyPnpNewKernel:
      // Each level needs its own call, because Device gives a subsystem link only to the last
      // folder of its path.
      Device(pnp, "pnp");
      Device(pnp + "/00:0" + index + ":0", "serial-base");
      device = Device(pnp + "/00:0" + index + ":0/00:0" + index + ":0.0", "serial-base");
      break;
    case Bus::LegacyPlatform:
      device = Device("devices/platform/serial8250", "platform");
      break;
    case Bus::PciCard:
      device = Device("devices/pci0000:00/0000:00:1c.0/0000:03:00." + index, "pci");
      break;
    case Bus::BoardUart:
      device = Device("devices/platform/soc/fe20" + index + "000.serial", "platform");
      break;
  }
  const bfs::path entry = AddClassEntry(tty, device);
  folder_.WriteFile(bfs::relative(entry / "type", folder_.Path()).string(), type + "\n");
  Link(folder_.Path() / "bus/platform/drivers/serial8250", device / "driver");
}

void FakeSysfs::AddVirtual(const std::string& tty) {
  const bfs::path entry = folder_.Path() / "devices/virtual/tty" / tty;
  bfs::create_directories(entry);
  Link(entry, folder_.Path() / "class/tty" / tty);
}

bfs::path FakeSysfs::UsbInterface(const Usb& usb) {
  const bfs::path device = folder_.Path() / "devices/pci0000:00/0000:00:14.0/usb1" / usb.Location;
  const std::string relative = bfs::relative(device, folder_.Path()).string();
  folder_.WriteFile(relative + "/idVendor", "0403\n");
  // An empty string leaves its file out, so a reader meets a missing attribute, not an empty one.
  if (!usb.Manufacturer.empty()) folder_.WriteFile(relative + "/manufacturer", usb.Manufacturer + "\n");
  if (!usb.Product.empty()) folder_.WriteFile(relative + "/product", usb.Product + "\n");
  if (!usb.Serial.empty()) folder_.WriteFile(relative + "/serial", usb.Serial + "\n");
  // Location 1-1.2 with Interface 0 gives 1-1.2:1.0.
  const bfs::path interface = device / (usb.Location + ":1." + std::to_string(usb.Interface));
  bfs::create_directories(interface);
  return interface;
}

bfs::path FakeSysfs::Device(const std::string& relative, const std::string& bus) {
  const bfs::path device = folder_.Path() / relative;
  bfs::create_directories(device);
  Link(folder_.Path() / "bus" / bus, device / "subsystem");
  return device;
}

bfs::path FakeSysfs::AddClassEntry(const std::string& tty, const bfs::path& device) {
  const bfs::path entry = device / "tty" / tty;
  bfs::create_directories(entry);
  Link(device, entry / "device");
  Link(entry, folder_.Path() / "class/tty" / tty);
  return entry;
}

void FakeSysfs::Link(const bfs::path& target, const bfs::path& link) {
  // The first link wins, even if the new target differs: is_symlink looks at the link itself, not
  // at what it leads to.
  if (bfs::is_symlink(link)) return;
  bfs::create_directories(link.parent_path());
  if (!bfs::exists(target)) bfs::create_directories(target);
  bfs::create_directory_symlink(target, link);
}
