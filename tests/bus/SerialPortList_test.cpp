// The serial-port list: entries as shown, names taken back from entries, the
// sorted list and its preselection, and port names standing for devices.
#include "corvida/bus/SerialPortList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SerialPortList, EntriesAreSortedByTextAndFoundByName) {
  const std::vector<TSerialPortInfo> ports = {
      {"/dev/ttyUSB0", "USB serial adapter"},
      {"/dev/ttyS0", "16550A"},
      {"/dev/ttyACM0", "Modem"},
  };
  const std::vector<std::string> entries = SortedPortEntries(ports);
  EXPECT_EQ(entries, (std::vector<std::string>{"/dev/ttyACM0: Modem", "/dev/ttyS0: 16550A",
                                               "/dev/ttyUSB0: USB serial adapter"}));
  struct Case {
    std::string portName;
    int index;
  } cases[] = {
      {"/dev/ttyUSB0", 2},
      {"/dev/ttyS0", 1},
      {"COM1", 1},           // the Windows name of the same device
      {"ttyACM0", 0},        // a bare device name
      {"COM5", -1},          // not on this computer
      {"/dev/ttyusb0", -1},  // names compare exactly
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindPortEntry(entries, c.portName), c.index) << c.portName;
}

TEST(SerialPortList, TheNameOfAnEntryIsTheTextBeforeTheFirstSeparator) {
  EXPECT_EQ(SerialPortEntry({"/dev/ttyS1", "a: b"}), "/dev/ttyS1: a: b");
  EXPECT_EQ(PortNameOfEntry("/dev/ttyS1: a: b"), "/dev/ttyS1");
  EXPECT_EQ(PortNameOfEntry("/dev/ttyS1"), "/dev/ttyS1");
  EXPECT_EQ(PortNameOfEntry(""), "");
}

TEST(SerialPortList, PortNamesStandForDevices) {
  const std::pair<std::string, std::string> cases[] = {
      {"COM1", "/dev/ttyS0"},      {"com4", "/dev/ttyS3"},       {"COM12", "/dev/ttyS11"},
      {"COM", "/dev/COM"},         {"COM0", "/dev/COM0"},        {"COM3A", "/dev/COM3A"},
      {"ttyUSB0", "/dev/ttyUSB0"}, {"/dev/pts/3", "/dev/pts/3"}, {"", ""},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(SerialDevicePath(name), path) << name;
}

TEST(SerialPortList, EveryListedPortHasANameAndAnEntry) {
  std::vector<TSerialPortInfo> ports;
  EnumerateSerialPorts([&ports](const TSerialPortInfo& port) { ports.push_back(port); });
  for (const TSerialPortInfo& port : ports) {
    EXPECT_FALSE(port.Name.empty());
    EXPECT_EQ(PortNameOfEntry(SerialPortEntry(port)), port.Name);
  }
}

}  // namespace
