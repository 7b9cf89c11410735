#include <set>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "feedwell/controllers/SerialPortEnumerator.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace bfs = boost::filesystem;

// A sysfs tree of the shape the kernel builds for tty devices, below a temporary folder.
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

  // A USB serial converter port (ttyUSB: a port device below the interface).
  void AddUsbSerial(const std::string& tty, const Usb& usb) {
    const bfs::path port = UsbInterface(usb) / tty;
    AddClassEntry(tty, port);
    Link(folder_.Path() / "bus/usb-serial/drivers/ftdi_sio", port / "driver");
  }

  // A USB modem (ttyACM: the interface is the device).
  void AddUsbModem(const std::string& tty, const Usb& usb) {
    const bfs::path interface = UsbInterface(usb);
    AddClassEntry(tty, interface);
    Link(folder_.Path() / "bus/usb/drivers/cdc_acm", interface / "driver");
  }

  // A serial-core UART; type 0 is a placeholder without hardware, which the kernel keeps below
  // the legacy platform device, the others below their bus device.
  void AddUart(const std::string& tty, const std::string& type) {
    const bfs::path device = folder_.Path() / (type == "0" ? "devices/platform/serial8250"
                                                           : "devices/pnp0/00:0" + tty.substr(4));
    const bfs::path entry = AddClassEntry(tty, device);
    folder_.WriteFile(bfs::relative(entry / "type", folder_.Path()).string(), type + "\n");
    Link(folder_.Path() / "bus/platform/drivers/serial8250", device / "driver");
  }

  // A virtual terminal: no device behind it.
  void AddVirtual(const std::string& tty) {
    const bfs::path entry = folder_.Path() / "devices/virtual/tty" / tty;
    bfs::create_directories(entry);
    Link(entry, folder_.Path() / "class/tty" / tty);
  }

 private:
  bfs::path UsbInterface(const Usb& usb) {
    const bfs::path device = folder_.Path() / "devices/pci0000:00/0000:00:14.0/usb1" / usb.Location;
    const std::string relative = bfs::relative(device, folder_.Path()).string();
    folder_.WriteFile(relative + "/idVendor", "0403\n");
    if (!usb.Manufacturer.empty())
      folder_.WriteFile(relative + "/manufacturer", usb.Manufacturer + "\n");
    if (!usb.Product.empty()) folder_.WriteFile(relative + "/product", usb.Product + "\n");
    if (!usb.Serial.empty()) folder_.WriteFile(relative + "/serial", usb.Serial + "\n");
    const bfs::path interface = device / (usb.Location + ":1." + std::to_string(usb.Interface));
    bfs::create_directories(interface);
    return interface;
  }

  // The class directory below the device, its device link, and the class/tty link to it.
  bfs::path AddClassEntry(const std::string& tty, const bfs::path& device) {
    const bfs::path entry = device / "tty" / tty;
    bfs::create_directories(entry);
    Link(device, entry / "device");
    Link(entry, folder_.Path() / "class/tty" / tty);
    return entry;
  }

  static void Link(const bfs::path& target, const bfs::path& link) {
    if (bfs::is_symlink(link)) return;
    bfs::create_directories(link.parent_path());
    if (!bfs::exists(target)) bfs::create_directories(target);
    bfs::create_directory_symlink(target, link);
  }

  TemporaryFolder folder_;
};

struct Listed {
  std::string Description;
  int Number;
  std::string Connect;
  bool operator==(const Listed& o) const {
    return Description == o.Description && Number == o.Number && Connect == o.Connect;
  }
};

std::ostream& operator<<(std::ostream& out, const Listed& l) {
  return out << "{" << l.Description << ", " << l.Number << ", " << l.Connect << "}";
}

class SerialPortEnumeratorTest : public ::testing::Test {
 protected:
  SerialPortEnumeratorTest() { environment_.Unset("FEEDWELL_EXTRA_PORTS"); }

  // Refreshes and reads every entry back through the interface.
  static std::vector<Listed> List(SerialPortEnumerator& ports) {
    std::vector<std::string> names{"left over"};
    ports.Refresh(names);
    std::vector<Listed> listed;
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
      Listed entry{"", 0, ports.GetDeviceName(i)};
      EXPECT_TRUE(ports.GetDevice(i, entry.Description, entry.Number));
      EXPECT_EQ(entry.Description, names[static_cast<std::size_t>(i)]);
      listed.push_back(entry);
    }
    return listed;
  }

  ScopedEnvironment environment_;
  FakeSysfs sysfs_;
};

TEST_F(SerialPortEnumeratorTest, ListsHardwarePortsInNameOrder) {
  sysfs_.AddUsbSerial("ttyUSB1", {"1-1.3", 0, "FTDI", "FT232R USB UART", ""});
  sysfs_.AddUsbSerial("ttyUSB0", {"1-1.2", 0, "FTDI", "FT232R USB UART", ""});
  sysfs_.AddUsbSerial("ttyUSB10", {"1-2", 1, "FTDI", "Dual RS232", "FT1"});
  sysfs_.AddUsbModem("ttyACM0", {"1-4", 0, "Arduino (www.arduino.cc)", "Arduino Uno", "5573631"});
  sysfs_.AddUsbModem("ttyACM1", {"1-5", 0, "", "", ""});
  sysfs_.AddUsbModem("ttyACM2", {"1-6", 0, "Acme", "Acme Board", ""});
  sysfs_.AddUart("ttyS0", "4");
  sysfs_.AddUart("ttyS1", "0");
  sysfs_.AddUart("ttyS2", "0");
  sysfs_.AddVirtual("tty0");
  sysfs_.AddVirtual("ptmx");

  SerialPortEnumerator ports(sysfs_.Root());
  const std::vector<Listed> expected = {
      {"Arduino (www.arduino.cc) Arduino Uno (serial 5573631)", 0, "/dev/ttyACM0"},
      {"USB serial device (USB 1-5)", 1, "/dev/ttyACM1"},
      {"Acme Board (USB 1-6)", 2, "/dev/ttyACM2"},
      {"Serial port ttyS0", 0, "/dev/ttyS0"},
      {"FTDI FT232R USB UART (USB 1-1.2)", 0, "/dev/ttyUSB0"},
      {"FTDI FT232R USB UART (USB 1-1.3)", 1, "/dev/ttyUSB1"},
      {"FTDI Dual RS232 (serial FT1, interface 1)", 10, "/dev/ttyUSB10"},
  };
  EXPECT_EQ(List(ports), expected);
}

TEST_F(SerialPortEnumeratorTest, FindDevicePrefersNameAndNumberThenName) {
  // Clones that even share a serial number have one description; the number tells them apart.
  sysfs_.AddUsbSerial("ttyUSB0", {"1-1", 0, "FTDI", "FT232R USB UART", "A50285BI"});
  sysfs_.AddUsbSerial("ttyUSB1", {"1-2", 0, "FTDI", "FT232R USB UART", "A50285BI"});
  SerialPortEnumerator ports(sysfs_.Root());
  ASSERT_EQ(List(ports).size(), 2u);
  const std::string clone = "FTDI FT232R USB UART (serial A50285BI)";
  EXPECT_EQ(ports.FindDevice(clone, 1), 1);
  EXPECT_EQ(ports.FindDevice(clone, 0), 0);
  EXPECT_EQ(ports.FindDevice(clone, 42), 0);
  EXPECT_EQ(ports.FindDevice("FTDI FT232R USB UART", 0), -1) << "names compare exactly";
}

TEST_F(SerialPortEnumeratorTest, AdapterIsFoundAgainUnderAnotherDeviceNode) {
  const FakeSysfs::Usb machine{"1-1", 0, "Acme", "Acme CNC", "M1"};
  const FakeSysfs::Usb other{"1-2", 0, "Acme", "Acme CNC", "M2"};
  sysfs_.AddUsbSerial("ttyUSB0", machine);
  sysfs_.AddUsbSerial("ttyUSB1", other);
  SerialPortEnumerator before(sysfs_.Root());
  const std::vector<Listed> first = List(before);
  ASSERT_EQ(first.size(), 2u);
  const Listed remembered = first[0];

  FakeSysfs replugged;  // plugged in the other order: the nodes swap
  replugged.AddUsbSerial("ttyUSB0", other);
  replugged.AddUsbSerial("ttyUSB1", machine);
  SerialPortEnumerator after(replugged.Root());
  List(after);
  const int found = after.FindDevice(remembered.Description, remembered.Number);
  EXPECT_EQ(after.GetDeviceName(found), "/dev/ttyUSB1");
}

TEST_F(SerialPortEnumeratorTest, EmptyOrMissingTreeGivesAnEmptyList) {
  for (const std::string& root : {sysfs_.Root(), sysfs_.Root() + "/missing"}) {
    SCOPED_TRACE(root);
    SerialPortEnumerator ports(root);
    EXPECT_TRUE(List(ports).empty());
    EXPECT_EQ(ports.FindDevice("", 0), -1);
    EXPECT_EQ(ports.FindDevice("Serial port ttyS0", -1), -1);
    std::string name = "kept";
    int number = 5;
    for (int index : {-1, 0, 1}) {
      EXPECT_FALSE(ports.GetDevice(index, name, number));
      EXPECT_EQ(ports.GetDeviceName(index), "");
    }
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(number, 5);
  }
}

TEST_F(SerialPortEnumeratorTest, ExtraPortsThatExistFollowTheSystemPorts) {
  sysfs_.AddUsbSerial("ttyUSB0", {"1-1", 0, "FTDI", "FT232R USB UART", ""});
  TemporaryFolder devices;
  const std::string pty = devices.WriteFile("pts7", "").string();
  const std::string machine = devices.WriteFile("machine", "").string();
  const std::string unplugged = (devices.Path() / "grbl3").string();
  environment_.Set("FEEDWELL_EXTRA_PORTS",
                   pty + "::/dev/ttyUSB0:" + unplugged + ":" + machine + ":" + pty);
  SerialPortEnumerator ports(sysfs_.Root());
  const std::vector<Listed> expected = {
      {"FTDI FT232R USB UART (USB 1-1)", 0, "/dev/ttyUSB0"},
      {pty, 7, pty},
      {machine, -1, machine},
  };
  EXPECT_EQ(List(ports), expected);

  // The port that appears later is listed from then on.
  devices.WriteFile("grbl3", "");
  ASSERT_EQ(List(ports).size(), 4u);
  EXPECT_EQ(ports.FindDevice(unplugged, 3), 2) << "in the order named";
}

TEST_F(SerialPortEnumeratorTest, IndexesFollowTheLastRefresh) {
  sysfs_.AddUart("ttyS0", "4");
  TemporaryFolder devices;
  SerialPortEnumerator ports(sysfs_.Root());
  ASSERT_EQ(List(ports).size(), 1u);
  environment_.Set("FEEDWELL_EXTRA_PORTS", devices.WriteFile("pts3", "").string());
  EXPECT_EQ(List(ports).size(), 2u);
  environment_.Unset("FEEDWELL_EXTRA_PORTS");
  EXPECT_EQ(List(ports).size(), 1u);
  EXPECT_EQ(ports.GetDeviceName(1), "");
}

TEST_F(SerialPortEnumeratorTest, PresentPortNamesAreTheListsConnectNamesAndLeaveTheListAlone) {
  sysfs_.AddUsbSerial("ttyUSB0", {"1-1", 0, "FTDI", "FT232R USB UART", ""});
  sysfs_.AddUart("ttyS0", "4");
  sysfs_.AddUart("ttyS1", "0");
  sysfs_.AddVirtual("tty0");
  TemporaryFolder devices;
  const std::string pty = devices.WriteFile("pts4", "").string();
  environment_.Set("FEEDWELL_EXTRA_PORTS", pty + ":" + (devices.Path() / "gone").string());
  SerialPortEnumerator ports(sysfs_.Root());
  EXPECT_EQ(ports.PresentPortNames(), (std::set<std::string>{"/dev/ttyS0", "/dev/ttyUSB0", pty}));
  EXPECT_EQ(ports.GetDeviceName(0), "") << "the list is built by Refresh alone";
}

}  // namespace
