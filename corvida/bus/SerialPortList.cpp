// The serial-port list over libserialport, and the naming rules of ports.
#include "corvida/bus/SerialPortList.h"

#include <libserialport.h>

#include <algorithm>
#include <cctype>

#include "platform/CodePages.h"

// Lists the computer's serial ports through libserialport and converts between the forms of a
// port's name. A port found becomes an entry "name: description", PortNameOfEntry cuts the name
// back out, and SerialDevicePath turns a name into the device path by which FindPortEntry
// compares. Ports lacking a name or a description are skipped, and no state is kept between calls.
bool EnumerateSerialPorts(const TSerialPortCallback& callback) {
  struct sp_port** ports = nullptr;
  if (sp_list_ports(&ports) != SP_OK || ports == nullptr) return false;
  for (struct sp_port** port = ports; *port != nullptr; ++port) {
    const char* name = sp_get_port_name(*port);
    const char* description = sp_get_port_description(*port);
    if (name == nullptr || *name == '\0' || description == nullptr) continue;
    if (callback) callback(TSerialPortInfo{name, Utf8ToCodePage(description, WindowCodePage())});
  }
  sp_free_port_list(ports);
  return true;
}

std::string SerialPortEntry(const TSerialPortInfo& port) { return port.Name + ": " + port.Description; }

std::string PortNameOfEntry(const std::string& entry) {
  std::size_t separator = entry.find(": ");
  return separator == std::string::npos ? entry : entry.substr(0, separator);
}

std::vector<std::string> SortedPortEntries(const std::vector<TSerialPortInfo>& ports) {
  std::vector<std::string> entries;
  entries.reserve(ports.size());
  for (const TSerialPortInfo& port : ports) entries.push_back(SerialPortEntry(port));
  // Byte order, not numeric order: /dev/ttyUSB10 comes before /dev/ttyUSB2.
  std::sort(entries.begin(), entries.end());
  return entries;
}

int FindPortEntry(const std::vector<std::string>& entries, const std::string& portName) {
  if (portName.empty()) return -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (PortNameOfEntry(entries[i]) == portName) return static_cast<int>(i);
  }
  // An exact name has precedence over the whole list; only then are device paths compared, so a
  // stored "COM1" finds the entry of /dev/ttyS0.
  const std::string device = SerialDevicePath(portName);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (SerialDevicePath(PortNameOfEntry(entries[i])) == device) return static_cast<int>(i);
  }
  return -1;
}

std::string SerialDevicePath(const std::string& portName) {
  if (portName.empty() || portName.front() == '/') return portName;
  // A Windows port name, as settings written on Windows hold it.
  if (portName.size() > 3 && (portName[0] == 'C' || portName[0] == 'c') &&
      (portName[1] == 'O' || portName[1] == 'o') && (portName[2] == 'M' || portName[2] == 'm')) {
    const std::string digits = portName.substr(3);
    // At most six digits, so std::stoi below cannot overflow; "COM1234567" falls through to the
    // plain /dev/ rule.
    bool allDigits = digits.size() <= 6 && std::all_of(digits.begin(), digits.end(), [](char c) {
                       return std::isdigit(static_cast<unsigned char>(c)) != 0;
                     });
    if (allDigits) {
      int number = std::stoi(digits);
      // Windows counts from 1 and Linux from 0: COM3 gives /dev/ttyS2. COM0 has no counterpart and
      // becomes /dev/COM0.
      if (number >= 1) return "/dev/ttyS" + std::to_string(number - 1);
    }
  }
  return "/dev/" + portName;
}
