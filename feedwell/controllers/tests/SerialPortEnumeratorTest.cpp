/*
 * Feeds the serial port enumerator fake sysfs trees and checks which ports it lists, how it
 * describes and numbers them, and how a port is found again later. A test fills a tree, constructs
 * the enumerator on its root and refreshes it through List, which also checks that the index
 * lookups agree with the names handed out. Those lookups answer from the last Refresh, while
 * PresentPortNames needs none. FEEDWELL_EXTRA_PORTS adds ports by path; the fixture unsets it
 * first, so that a setting of the machine running the tests cannot change the results.
 */
#include <set>

#include <gtest/gtest.h>

#include "feedwell/controllers/SerialPortEnumerator.h"
#include "testing/FakeSysfs.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace {

// One list entry. Number is the number that ends the device node's name, as 10 for ttyUSB10, or -1
// for a name without one; Connect is the path to open.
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
  using Bus = FakeSysfs::Bus;

  SerialPortEnumeratorTest() { environment_.Unset("FEEDWELL_EXTRA_PORTS"); }

  // Refreshes and reads every entry back through the interface.
  static std::vector<Listed> List(SerialPortEnumerator& ports) {
    // Must be gone after Refresh, or the entries read back below would be shifted by one.
    std::vector<std::string> names{"left over"};
    ports.Refresh(names);
    std::vector<Listed> listed;
    // A position in the refreshed names is also the index that GetDevice and GetDeviceName take.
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
  // Added before ttyUSB0, so the expected order cannot come from the order of adding.
  sysfs_.AddUsbSerial("ttyUSB1", {"1-1.3", 0, "FTDI", "FT232R USB UART", ""});
  sysfs_.AddUsbSerial("ttyUSB0", {"1-1.2", 0, "FTDI", "FT232R USB UART", ""});
  // Interface 1 is told in the description, interface 0 is not. A serial number identifies the
  // adapter where there is one; otherwise the USB path does, as in (USB 1-1.2).
  sysfs_.AddUsbSerial("ttyUSB10", {"1-2", 1, "FTDI", "Dual RS232", "FT1"});
  sysfs_.AddUsbModem("ttyACM0", {"1-4", 0, "Arduino (www.arduino.cc)", "Arduino Uno", "5573631"});
  // With no maker, product or serial the text falls back to a general one plus the USB path.
  sysfs_.AddUsbModem("ttyACM1", {"1-5", 0, "", "", ""});
  // The product already begins with the maker's name, so Acme is not written twice. The Arduino
  // above keeps both, as its product does not begin with the whole maker text.
  sysfs_.AddUsbModem("ttyACM2", {"1-6", 0, "Acme", "Acme Board", ""});
  sysfs_.AddUart("ttyS5", "4", Bus::PciCard);
  sysfs_.AddUart("ttyAMA0", "4", Bus::BoardUart);
  sysfs_.AddVirtual("tty0");
  sysfs_.AddVirtual("ptmx");

  SerialPortEnumerator ports(sysfs_.Root());
  const std::vector<Listed> expected = {
      {"Arduino (www.arduino.cc) Arduino Uno (serial 5573631)", 0, "/dev/ttyACM0"},
      {"USB serial device (USB 1-5)", 1, "/dev/ttyACM1"},
      {"Acme Board (USB 1-6)", 2, "/dev/ttyACM2"},
      {"Serial port ttyAMA0", 0, "/dev/ttyAMA0"},
      {"Serial port ttyS5", 5, "/dev/ttyS5"},
      {"FTDI FT232R USB UART (USB 1-1.2)", 0, "/dev/ttyUSB0"},
      {"FTDI FT232R USB UART (USB 1-1.3)", 1, "/dev/ttyUSB1"},
      {"FTDI Dual RS232 (serial FT1, interface 1)", 10, "/dev/ttyUSB10"},
  };
  EXPECT_EQ(List(ports), expected);
}

// A PC's built-in COM ports are there whether or not anything is plugged in: with nothing plugged
// in, nothing is listed. So are the UARTs that the kernel did not find.
TEST_F(SerialPortEnumeratorTest, NothingPluggedInListsNothing) {
  // These three have a UART type other than 0, so it is their built-in bus that keeps them out.
  sysfs_.AddUart("ttyS0", "4", Bus::LegacyPnpNewKernel);
  sysfs_.AddUart("ttyS1", "4", Bus::LegacyPnp);
  sysfs_.AddUart("ttyS2", "4", Bus::LegacyPlatform);
  sysfs_.AddUart("ttyS3", "0", Bus::LegacyPlatform);
  // Ports on a PCI card are listed otherwise, so here the type 0 alone keeps it out.
  sysfs_.AddUart("ttyS4", "0", Bus::PciCard);
  sysfs_.AddVirtual("tty0");
  SerialPortEnumerator ports(sysfs_.Root());
  EXPECT_EQ(List(ports), std::vector<Listed>{});
  EXPECT_EQ(ports.PresentPortNames(), std::set<std::string>{});

  // Named in FEEDWELL_EXTRA_PORTS, a built-in port that a machine is on is listed.
  TemporaryFolder devices;
  // An ordinary file will do: a named port has to exist, not to be a terminal. Its path serves as
  // both description and connect name.
  const std::string port = devices.WriteFile("ttyS0", "").string();
  environment_.Set("FEEDWELL_EXTRA_PORTS", port);
  EXPECT_EQ(List(ports), (std::vector<Listed>{{port, 0, port}}));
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
  // No entry has both this name and 42, so the first one with the name is taken, index 0.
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
  // Acme CNC (serial M1) with number 0, at /dev/ttyUSB0.
  const Listed remembered = first[0];

  FakeSysfs replugged;  // plugged in the other order: the nodes swap
  replugged.AddUsbSerial("ttyUSB0", other);
  replugged.AddUsbSerial("ttyUSB1", machine);
  SerialPortEnumerator after(replugged.Root());
  List(after);
  // Number 0 now belongs to the adapter with serial M2, so name and number together match nothing.
  // The name alone leads to the machine at its new node.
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
    // Values that a failed GetDevice must leave untouched; they are checked after the loop.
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
  // Besides two good paths this holds an empty entry, a port that the system list already has, a
  // path that does not exist and a repeat. Those four add nothing.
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
  // The order is now ttyUSB0, pts7, grbl3, machine, so the new port takes index 2 and machine
  // moves to 3.
  EXPECT_EQ(ports.FindDevice(unplugged, 3), 2) << "in the order named";
}

TEST_F(SerialPortEnumeratorTest, IndexesFollowTheLastRefresh) {
  sysfs_.AddUart("ttyS4", "4", Bus::PciCard);
  TemporaryFolder devices;
  SerialPortEnumerator ports(sysfs_.Root());
  ASSERT_EQ(List(ports).size(), 1u);
  // Set after the enumerator was constructed: the variable is read at each Refresh.
  environment_.Set("FEEDWELL_EXTRA_PORTS", devices.WriteFile("pts3", "").string());
  EXPECT_EQ(List(ports).size(), 2u);
  environment_.Unset("FEEDWELL_EXTRA_PORTS");
  EXPECT_EQ(List(ports).size(), 1u);
  // Index 1 was valid in the list before; the shorter list must not leave it behind.
  EXPECT_EQ(ports.GetDeviceName(1), "");
}

TEST_F(SerialPortEnumeratorTest, PresentPortNamesAreTheListsConnectNamesAndLeaveTheListAlone) {
  sysfs_.AddUsbSerial("ttyUSB0", {"1-1", 0, "FTDI", "FT232R USB UART", ""});
  sysfs_.AddUart("ttyS0", "4", Bus::LegacyPnp);
  sysfs_.AddUart("ttyS4", "4", Bus::PciCard);
  sysfs_.AddUart("ttyS5", "0", Bus::PciCard);
  sysfs_.AddVirtual("tty0");
  TemporaryFolder devices;
  const std::string pty = devices.WriteFile("pts4", "").string();
  environment_.Set("FEEDWELL_EXTRA_PORTS", pty + ":" + (devices.Path() / "gone").string());
  SerialPortEnumerator ports(sysfs_.Root());
  // Asked before any Refresh. It leaves out what the list leaves out: the built-in ttyS0, ttyS5
  // with type 0, the virtual tty0 and the extra port that does not exist.
  EXPECT_EQ(ports.PresentPortNames(), (std::set<std::string>{"/dev/ttyS4", "/dev/ttyUSB0", pty}));
  EXPECT_EQ(ports.GetDeviceName(0), "") << "the list is built by Refresh alone";
}

}  // namespace
