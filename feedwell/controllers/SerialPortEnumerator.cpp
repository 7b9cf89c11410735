#include "feedwell/controllers/SerialPortEnumerator.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <utility>
#include <spdlog/logger.h>

#include "foundation/logging/utLogging.h"

namespace fs = std::filesystem;

namespace {

// One attribute file of sysfs, without its line feed; empty when it cannot be read.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream stream(file);
  std::string value;
  std::getline(stream, value);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
  return value;
}

// The decimal digits that end a device name (7 for ttyUSB7), -1 when it ends otherwise.
std::int32_t TrailingNumber(const std::string& name) {
  std::size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  if (start == name.size() || name.size() - start > 9) return -1;
  return static_cast<std::int32_t>(std::strtol(name.c_str() + start, nullptr, 10));
}

// Orders ttyS2 before ttyS10: by the name without its number, then by the number.
bool NaturalLess(const std::string& a, const std::string& b) {
  auto key = [](const std::string& name) {
    std::size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    return std::make_tuple(name.substr(0, start), TrailingNumber(name), name);
  };
  return key(a) < key(b);
}

// A serial-core UART whose type is 0 ("unknown") has no hardware: the kernel keeps such
// placeholders for ports that may be configured later.
bool IsPlaceholderUart(const fs::path& classEntry) {
  const fs::path type = classEntry / "type";
  std::error_code error;
  return fs::exists(type, error) && ReadAttribute(type) == "0";
}

// The bus a device of sysfs sits on ("pnp", "pci", "platform", ...), from its subsystem link.
std::string Subsystem(const fs::path& device) {
  std::error_code error;
  return fs::read_symlink(device / "subsystem", error).filename().string();
}

// One of the PC's built-in COM ports: a UART that the firmware declares (a PnP device) or that the
// 8250 driver finds at the fixed legacy addresses (its platform device). The firmware declares them
// whether or not a connector is fitted, nothing tells whether a machine is behind one, and virtual
// machines keep their console there; a port on a card, a board's own UART and USB devices are
// found on buses that only list what is there. Newer kernels put the port's and its controller's
// devices of the serial core (serial-base) between the tty and the hardware.
bool IsLegacyPcPort(const fs::path& device) {
  fs::path hardware = device;
  while (!hardware.empty() && hardware != hardware.parent_path() && Subsystem(hardware) == "serial-base")
    hardware = hardware.parent_path();
  const std::string bus = Subsystem(hardware);
  return bus == "pnp" || (bus == "platform" && hardware.filename() == "serial8250");
}

struct UsbFacts {
  bool Found = false;
  std::string Manufacturer;
  std::string Product;
  std::string Serial;
  std::string Location;  // the USB device's name in sysfs: bus and port path, such as 1-1.2
  int Interface = 0;     // the tty's USB interface number, for adapters with several ports
};

UsbFacts FindUsbDevice(const fs::path& device) {
  UsbFacts facts;
  for (fs::path dir = device; !dir.empty() && dir != dir.parent_path(); dir = dir.parent_path()) {
    const std::string name = dir.filename().string();
    const std::size_t colon = name.find(':');
    if (colon != std::string::npos) {
      const std::size_t dot = name.rfind('.');
      if (dot != std::string::npos && dot > colon)
        facts.Interface = std::atoi(name.c_str() + dot + 1);
      continue;
    }
    std::error_code error;
    if (!fs::exists(dir / "idVendor", error)) continue;
    facts.Found = true;
    facts.Manufacturer = ReadAttribute(dir / "manufacturer");
    facts.Product = ReadAttribute(dir / "product");
    facts.Serial = ReadAttribute(dir / "serial");
    facts.Location = name;
    break;
  }
  return facts;
}

std::string UsbDescription(const UsbFacts& usb) {
  std::string description = usb.Manufacturer;
  if (usb.Product.compare(0, usb.Manufacturer.size(), usb.Manufacturer) == 0) {
    description = usb.Product;
  } else if (!usb.Product.empty()) {
    description += (description.empty() ? "" : " ") + usb.Product;
  }
  if (description.empty()) description = "USB serial device";
  description += usb.Serial.empty() ? " (USB " + usb.Location : " (serial " + usb.Serial;
  if (usb.Interface > 0) description += ", interface " + std::to_string(usb.Interface);
  return description + ")";
}

}  // namespace

SerialPortEnumerator::SerialPortEnumerator() : SerialPortEnumerator("/sys") {}

SerialPortEnumerator::SerialPortEnumerator(std::string sysfsRoot)
    : sysfsRoot_(std::move(sysfsRoot)) {}

void SerialPortEnumerator::Refresh(std::vector<std::string>& names) {
  utLogInfoToCategory("SPE", L"Refreshing serial ports list");
  names.clear();
  ports_ = FindPorts(true);
  for (const PortEntry& port : ports_) names.push_back(port.Description);
  utLogInfoToCategory("SPE", L"Serial port list refreshed");
}

std::set<std::string> SerialPortEnumerator::PresentPortNames() const {
  std::set<std::string> names;
  for (const PortEntry& port : FindPorts(false)) names.insert(port.PortName);
  return names;
}

std::vector<SerialPortEnumerator::PortEntry> SerialPortEnumerator::FindPorts(bool logFound) const {
  std::vector<PortEntry> ports;
  const fs::path ttyClass = fs::path(sysfsRoot_) / "class" / "tty";
  std::vector<std::string> entries;
  std::error_code error;
  for (fs::directory_iterator it(ttyClass, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(it->path().filename().string());
  }
  std::sort(entries.begin(), entries.end(), NaturalLess);

  for (const std::string& name : entries) {
    const fs::path entry = ttyClass / name;
    // Virtual terminals and pseudo-terminals have no device behind them.
    const fs::path device = fs::canonical(entry / "device", error);
    if (error || IsPlaceholderUart(entry)) continue;
    const UsbFacts usb = FindUsbDevice(device);
    if (!usb.Found && IsLegacyPcPort(device)) continue;

    PortEntry port;
    port.PortNumber = TrailingNumber(name);
    port.Description = usb.Found ? UsbDescription(usb) : "Serial port " + name;
    port.PortName = "/dev/" + name;
    ports.push_back(port);

    if (!logFound) continue;
    const std::string driver = fs::canonical(device / "driver", error).filename().string();
    if (auto log = utGetCategoryLogger("Serial")) {
      log->info("Found device on port {} with name \"{}\" Extra info:\n{}\n{}", port.PortName,
                port.Description, usb.Manufacturer, error ? std::string() : driver);
    }
  }
  AddExtraPorts(ports);
  return ports;
}

std::vector<std::string> SerialPortEnumerator::ExtraPortPaths() {
  std::vector<std::string> paths;
  const char* extra = std::getenv("FEEDWELL_EXTRA_PORTS");
  if (!extra) return paths;
  const std::string list = extra;
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) paths.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

std::map<std::string, std::set<std::string>> SerialPortEnumerator::PortEntries() {
  const std::string devices = "/dev";
  std::map<std::string, std::set<std::string>> entries = {{devices, {}}};
  for (const std::string& path : ExtraPortPaths()) {
    const fs::path parent = fs::path(path).parent_path();
    const std::string folder = parent.empty() ? "." : parent.string();
    if (folder != devices) entries[folder].insert(fs::path(path).filename().string());
  }
  return entries;
}

void SerialPortEnumerator::AddExtraPorts(std::vector<PortEntry>& ports) {
  std::error_code error;
  for (const std::string& path : ExtraPortPaths()) {
    const bool listed = std::any_of(ports.begin(), ports.end(),
                                    [&](const PortEntry& port) { return port.PortName == path; });
    // A named port that does not exist (yet) is no port: it is listed once it appears.
    if (listed || !fs::exists(path, error)) continue;
    const std::size_t slash = path.rfind('/');
    ports.push_back(
        {TrailingNumber(path.substr(slash == std::string::npos ? 0 : slash + 1)), path, path});
  }
}

bool SerialPortEnumerator::InRange(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < ports_.size();
}

int SerialPortEnumerator::FindDevice(const std::string& name, int number) {
  int firstByName = -1;
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    if (ports_[i].Description != name) continue;
    if (ports_[i].PortNumber == number) return static_cast<int>(i);
    if (firstByName < 0) firstByName = static_cast<int>(i);
  }
  return firstByName;
}

bool SerialPortEnumerator::GetDevice(int index, std::string& name, int& number) {
  if (!InRange(index)) return false;
  name = ports_[static_cast<std::size_t>(index)].Description;
  number = ports_[static_cast<std::size_t>(index)].PortNumber;
  return true;
}

std::string SerialPortEnumerator::GetDeviceName(int index) {
  return InRange(index) ? ports_[static_cast<std::size_t>(index)].PortName : std::string();
}
