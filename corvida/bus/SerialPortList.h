// The serial ports present on this computer, with the descriptions the system
// gives them, and the rules by which a port is shown in a list ("name:
// description") and named by the program (a Windows name such as COM3 stands
// for its Linux device).
#pragma once

#include <functional>
#include <string>
#include <vector>

// One serial port found on the computer.
struct TSerialPortInfo {
  std::string Name;         // the device path, such as /dev/ttyUSB0
  std::string Description;  // the system's description, in the window code page
};

using TSerialPortCallback = std::function<void(const TSerialPortInfo& port)>;

// Calls `callback` once for each serial port the system lists that has a
// description, in the system's order. True when the enumeration ran, false
// when the system's port list could not be read.
bool EnumerateSerialPorts(const TSerialPortCallback& callback);

// The list entry of a port: its name, ": " and its description.
std::string SerialPortEntry(const TSerialPortInfo& port);
// The port name of a list entry: the text before the first ": ", or the
// whole entry when it has none.
std::string PortNameOfEntry(const std::string& entry);

// The entries of `ports`, sorted by their text (byte order).
std::vector<std::string> SortedPortEntries(const std::vector<TSerialPortInfo>& ports);
// The index of the first entry whose port name is `portName` (or names the
// same device, see SerialDevicePath); -1 when none does or `portName` is empty.
int FindPortEntry(const std::vector<std::string>& entries, const std::string& portName);

// The device path a port name stands for: a path beginning with "/" as it
// stands; a Windows name "COMn" (any case, n = 1 or more) as /dev/ttyS<n-1>;
// any other name as /dev/<name>. The empty name gives the empty text.
std::string SerialDevicePath(const std::string& portName);
